#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/environment_check.h"
#include "app/menu.h"
#include "app/single_instance.h"
#include "app/window_registry.h"
#include "base/fatal.h"
#include "base/startup_timeline.h"
#include "base/stderr_line.h"
#include "bridge/command_groups.h"
#include "bridge/dispatcher.h"
#include "platform/glib_signals.h"
#include "platform/gtk_menu.h"
#include "platform/gtk_pending_keys.h"
#include "platform/gtk_window.h"
#include "platform/main_loop.h"
#include "platform/owned.h"
#include "platform/page_processes.h"
#include "platform/shell.h"

namespace quillora::platform {

std::string program_data_folder() {
    return std::string(g_get_user_data_dir()) + "/" + kProgramName;
}

std::string program_cache_folder() {
    return std::string(g_get_user_cache_dir()) + "/" + kProgramName;
}

namespace {

// The engine's sandbox cannot start its helpers when one of the folders it binds
// is a file, and then ends the program with a trap; without a display GTK says
// only "cannot open display: ". Either way the user gets one line that names the
// cause, and the program ends with status 1.
// A folder the program cannot write in (a full or read-only disk, a read-only
// home where it cannot even be made) is no such case: the engine runs without
// it, a saved address can still be read, and the program says once that nothing
// new will be kept.
std::optional<std::string> environment_problem() {
    // Only the data folder holds what the user keeps, so only it is worth a
    // warning when it cannot be written; the engine does without a cache.
    struct Folder {
        const char* role;
        std::string path;
        FolderAccess access;
        bool warn_if_read_only;
    };
    const Folder folders[] = {
        {"data folder", program_data_folder(), FolderAccess::UserOnly, true},
        {"cache folder", program_cache_folder(), FolderAccess::UserOnly, false},
        {"configuration folder", g_get_user_config_dir(), FolderAccess::AsItIs, false},
    };
    for (const Folder& folder : folders) {
        const FolderCheck check = check_folder(folder.path, folder.access);
        if (check.use == FolderUse::Unusable) {
            return folder_problem_message(folder.role, folder.path, check.reason);
        }
        if (check.use == FolderUse::ReadOnly && folder.warn_if_read_only) {
            write_stderr_line(read_only_folder_message(folder.role, folder.path, check.reason));
        }
    }
    if (gtk_init_check() == 0) {
        return no_display_message(g_getenv("DISPLAY"), g_getenv("WAYLAND_DISPLAY"));
    }
    return std::nullopt;
}

struct Shell {
    ShellSettings settings;
    AppContext context;
    BridgeSecrets secrets;
    ShellHooks hooks;
    Owned<GtkApplication> app;
    WindowRegistry registry;
    std::optional<int> exit_code;
    GMenuModel* menubar = nullptr;  // owned by the application
    ChannelData channels;
    std::unique_ptr<Dispatcher> dispatcher;
    std::map<GtkWindow*, WebKitWebView*> views;  // of the windows in the registry
    std::set<GtkWindow*> closing;                // waiting for their page's input
    Owned<WebKitWebView> last_view;              // of the window that ended the program

    void request_exit(std::optional<int> code) {
        if (exit_code) {
            return;
        }
        exit_code = code.value_or(0);
        g_application_quit(G_APPLICATION(app.get()));
    }

    void on_close_requested_of(GtkWindow* window) {
        // No page can listen for the close request, so the shell always destroys.
        if (on_close_requested(false) == CloseAction::Destroy) {
            close_after_pending_keys(window, [] {});
        }
    }

    // Quit from the menu: every window goes the way a close takes it, and the
    // last one gone ends the loop with status 0.
    void quit() {
        GList* windows = g_list_copy(gtk_application_get_windows(app.get()));
        if (windows == nullptr) {
            request_exit(0);
        }
        for (GList* w = windows; w != nullptr; w = w->next) {
            close_after_pending_keys(GTK_WINDOW(w->data), [this] {
                if (!exit_code) {
                    request_exit(0);
                }
            });
        }
        g_list_free(windows);
    }

    // Destroys the window once its page has handled the keys typed before the
    // close, a second at most (a page far behind on a busy machine may still be
    // short of them); then `after`. Asked again while it waits, it destroys the
    // window at once.
    void close_after_pending_keys(GtkWindow* window, std::function<void()> after) {
        auto destroy = [this, window, after = std::move(after)] {
            if (registry.label_of(window)) {
                if (WebKitWebView* view = view_of(window)) {
                    end_page_process(view);
                    if (registry.size() == 1) {
                        // The last window ends the program; its view is let go
                        // once the loop has stopped. A view disposed while its
                        // page loads leaves the engine a timer that crashes the
                        // program on the loop's next turn.
                        last_view = adopt(WEBKIT_WEB_VIEW(g_object_ref(view)));
                    }
                }
                gtk_window_destroy(window);
            }
            after();
        };
        WebKitWebView* view = view_of(window);
        if (view == nullptr || !closing.insert(window).second) {
            destroy();
            return;
        }
        after_pending_keys(view, std::move(destroy), [window] {
            // Out of sight at once, as a close is: the user sees the window go,
            // and the page no longer draws each key it still has to handle.
            gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
        });
    }

    WebKitWebView* view_of(GtkWindow* window) const {
        const auto found = views.find(window);
        return found != views.end() ? found->second : nullptr;
    }

    void install_default_menu() {
        const char* name = g_get_application_name();
        const Menu menu = build_default_menu(
            context, name != nullptr ? std::optional<std::string_view>(name) : std::nullopt);
        menubar = install_menu(app.get(), menu, MenuHooks{[this] { quit(); }});
    }

    void on_destroyed(GtkWindow* window) {
        views.erase(window);
        closing.erase(window);
        if (registry.remove(window)) {
            request_exit(std::nullopt);
        }
    }

    void create_windows() {
        for (const WindowSettings& window : context.config.windows) {
            if (!window.create) {
                continue;
            }
            WindowCallbacks callbacks{
                [this](GtkWindow* w) { on_close_requested_of(w); },
                [this](GtkWindow* w) { on_destroyed(w); },
            };
            const CreatedWindow created =
                create_window(app.get(), window, context, secrets, *dispatcher, menubar,
                              std::move(callbacks), settings.connect_timeout_seconds);
            if (created.window == nullptr) {
                fatal("Failed to setup app: the window '" + window.label +
                      "' could not be created");
            }
            registry.add(window.label, created.window);
            views[created.window] = created.view;
            if (hooks.on_main_window) {
                hooks.on_main_window(created.window, created.view);
            }
        }
    }
};

void on_activate(GApplication* /*app*/, Shell* shell) {
    mark_milestone("gtk-ready");
    // A second start on this profile hands its activation here: the user asked
    // for the program and gets its window, in front.
    if (!shell->registry.empty()) {
        if (GtkWindow* window = gtk_application_get_active_window(shell->app.get())) {
            gtk_window_present(window);
        }
        return;
    }
    if (shell->settings.default_menu) {
        shell->install_default_menu();
    }
    shell->dispatcher->add_group(make_channel_group(shell->channels));
    shell->create_windows();
}

}  // namespace

ShellOutcome run_shell(const ShellSettings& settings, AppContext context, BridgeSecrets secrets,
                       ShellHooks hooks) {
    if (!on_main_thread()) {
        fatal("the event loop must be created on the main thread");
    }
    g_set_prgname(kProgramName);
    if (context.config.productName) {
        g_set_application_name(context.config.productName->c_str());
    }
    if (const auto problem = environment_problem()) {
        write_stderr_line(*problem);
        return ShellOutcome{.exit_code = 1};
    }

    auto shell =
        std::make_unique<Shell>(settings, std::move(context), std::move(secrets), std::move(hooks));

    // The profile's name on the session bus: a second start there finds the
    // running program and hands it the activation. Starts that share no bus
    // (another desktop session, none at all) meet at the lock in the folder.
    const std::string data_folder = program_data_folder();
    const std::string id = instance_application_id(shell->context.config.identifier, data_folder);
    shell->app = adopt(gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GError* error = nullptr;
    if (g_application_register(G_APPLICATION(shell->app.get()), nullptr, &error) == 0) {
        write_stderr_line(std::string("Failed to register: ") + error->message);
        g_clear_error(&error);
        return ShellOutcome{.exit_code = 1};
    }
    if (g_application_get_is_remote(G_APPLICATION(shell->app.get())) != 0) {
        return ShellOutcome{.exit_code =
                                g_application_run(G_APPLICATION(shell->app.get()), 0, nullptr)};
    }
    ProfileLockAttempt profile = ProfileLockAttempt::take(data_folder);
    if (profile.held_elsewhere) {
        write_stderr_line(already_running_message(
            shell->context.config.productName.value_or(kProgramName), data_folder));
        return ShellOutcome{.exit_code = 1};
    }
    shell->dispatcher =
        std::make_unique<Dispatcher>(shell->secrets.invoke_key, shell->context.access);
    register_builtin_groups(*shell->dispatcher);
    connect_signal(G_APPLICATION(shell->app.get()), "activate", on_activate, shell.get());

    const int status = g_application_run(G_APPLICATION(shell->app.get()), 0, nullptr);
    kill_page_processes_left();
    // A request still being answered on a worker reads the context's assets.
    finish_background_work();
    shell->app.reset();
    ShellOutcome outcome;
    outcome.exit_code = shell->exit_code.value_or(status);
    return outcome;
}

}  // namespace quillora::platform
