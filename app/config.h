#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/icon.h"
#include "app/semver.h"
#include "bridge/access_tables.h"
#include "content/asset_table.h"

namespace quillora {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A start page is either a path among the built-in pages or an external address.
struct BuiltinPage {
    std::string path;
};
struct ExternalUrl {
    std::string url;
};
using WindowUrl = std::variant<BuiltinPage, ExternalUrl>;

enum class Theme { Light, Dark };

// Whether a window is kept within the screen, optionally with a margin.
struct PreventOverflow {
    double width_margin = 0;
    double height_margin = 0;
};

// Everything a window is created from. Sizes and positions are in logical pixels.
// Settings that only other desktop systems know (title-bar styles, window
// materials, tabbing, capture protection, mobile-only switches) are not carried.
struct WindowSettings {
    std::string label;
    bool create = true;
    WindowUrl url;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> minWidth;
    std::optional<double> minHeight;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    std::optional<PreventOverflow> preventOverflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    std::optional<Rgba> backgroundColor;
    std::optional<Theme> theme;  // absent: follow the desktop's preference
    bool alwaysOnTop = false;
    bool alwaysOnBottom = false;
    bool visibleOnAllWorkspaces = false;
    bool skipTaskbar = false;
    std::optional<std::string> parent;
    bool dragDropEnabled = true;
    bool zoomHotkeysEnabled = false;
    std::optional<bool> devtools;
    bool incognito = false;
    std::optional<std::string> dataDirectory;
    std::optional<std::string> userAgent;
    std::optional<std::string> proxyUrl;
    bool javascriptDisabled = false;
    std::optional<std::string> backgroundThrottling;
};

enum class BridgePattern {
    Direct,    // requests go straight from the page bridge to the native side
    Isolated,  // requests pass through an isolated frame first
};

// The name page scripts know the direct pattern by.
inline constexpr std::string_view kDirectPatternName = "brownfield";

struct AssetSchemeSettings {
    bool enabled = false;
    std::vector<std::string> scope;
};

struct SecuritySettings {
    std::optional<std::string> csp;
    std::optional<std::string> devCsp;
    bool freezePrototype = false;
    bool disableCspAdditions = false;
    AssetSchemeSettings assetScheme;
    BridgePattern pattern = BridgePattern::Direct;
    std::vector<std::string> capabilities;
    std::optional<std::map<std::string, std::string>> headers;
};

// Carried for the packaging step; while the program runs, only the About panel
// reads it (copyright and publisher).
struct PackagingSettings {
    std::vector<std::string> icons;
    std::string minimumMacosVersion;
    std::string minimumIosVersion;
    std::optional<std::string> publisher;
    std::optional<std::string> copyright;
    std::optional<std::string> category;
    std::optional<std::string> shortDescription;
    std::optional<std::string> longDescription;
};

// The whole configuration format, field by field. Fields this program never
// reads (the tray, the private desktop interfaces, the development address, the
// plugins) stay, so that every configuration of the format is held as written.
struct AppConfig {
    std::optional<std::string> productName;
    std::optional<std::string> version;
    std::string identifier;
    std::optional<std::string> mainBinaryName;
    std::optional<std::string> schema;
    std::vector<WindowSettings> windows;
    SecuritySettings security;
    bool hasTrayIcon = false;
    bool macOSPrivateApi = false;
    bool withGlobalApi = false;
    bool enableGtkAppId = false;
    std::string frontendDist;
    std::optional<std::string> devUrl;
    std::map<std::string, std::string> plugins;
    PackagingSettings bundle;
};

struct PackageMetadata {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Everything compiled into the program, built once at start and read-only after.
struct AppContext {
    AppConfig config;
    AssetTable assets;
    std::optional<IconImage> default_window_icon;
    PackageMetadata package_info;
    AccessTables access;
    BridgePattern pattern = BridgePattern::Direct;
};

// The compiled-in configuration on its own.
AppConfig app_config();

// Assembles the whole context. A version that does not parse stops the program.
AppContext build_context();

}  // namespace quillora
