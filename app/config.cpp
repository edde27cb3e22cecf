/*
 * Holds the compiled-in settings and assembles the context from them. build_context() takes the
 * values of app_config(), derives the package metadata and then moves the configuration into the
 * result beside the assets, icon and access tables.
 */
#include "app/config.h"

#include "base/fatal.h"

namespace quillora {

namespace {

// Fields not set here keep the defaults of WindowSettings, so the window is resizable and has no
// maximum size.
WindowSettings main_window_settings() {
    WindowSettings w;
    w.label = "main";
    w.create = true;
    w.url = BuiltinPage{"index.html"};
    w.title = "Quillora";
    w.width = 1280;
    w.height = 820;
    w.minWidth = 375;
    w.minHeight = 600;
    w.dragDropEnabled = true;
    w.zoomHotkeysEnabled = false;
    w.incognito = false;
    return w;
}

}  // namespace

AppConfig app_config() {
    AppConfig c;
    c.productName = "Quillora";
    c.version = "0.1.2";
    c.identifier = "com.quillora.client";
    c.windows = {main_window_settings()};
    c.frontendDist = "../src";
    c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.icns", "icons/icon.ico"};
    c.bundle.minimumMacosVersion = "10.13";
    c.bundle.minimumIosVersion = "15.0";
    return c;
}

AppContext build_context() {
    AppConfig config = app_config();
    const auto version = parse_semver(config.version.value_or(""));
    if (!version) {
        // The dereference of `version` below relies on this call not returning.
        fatal("called `Result::unwrap()` on an `Err` value");
    }
    // Must be built before `config` is moved into the context, since the name is read from it.
    PackageMetadata package{
        .name = config.productName.value_or(""),
        .version = *version,
        .authors = "Quillora",
        .description = "Secure Quillora client for your media server",
        .package_name = "quillora-client",
    };
    return AppContext{
        .config = std::move(config),
        .assets = AssetTable(builtin_asset_data()),
        .default_window_icon = default_window_icon(),
        .package_info = std::move(package),
        .access = AccessTables{},
        .pattern = BridgePattern::Direct,
    };
}

}  // namespace quillora
