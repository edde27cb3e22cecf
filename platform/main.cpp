/*
 * Prepares the process, makes one invoke key with the two scripts rendered from it, builds the
 * context, and hands all of these to the shell, whose outcome supplies the exit code.
 */
#include <cstdlib>

#include "app/invoke_key.h"
#include "app/startup.h"
#include "base/startup_timeline.h"
#include "bridge/transport_script.h"
#include "platform/gl_renderer.h"
#include "platform/shell.h"
#include "platform/tls_versions.h"

int main() {
    using namespace quillora;
    mark_milestone("main");
    platform::draw_on_the_cpu_without_gpu();
    platform::refuse_tls_before_1_2();
    prepare_process();

    // Both scripts are rendered before the key is moved into the BridgeSecrets below, since the
    // moved-from string could no longer be relied on.
    std::string invoke_key = new_invoke_key();
    std::string transport_script = render_transport_script(invoke_key);
    std::string relay_script = render_message_relay_script(invoke_key);

    AppContext context = build_context_on_thread();
    mark_milestone("context-built");

    const platform::ShellOutcome outcome = platform::run_shell(
        platform::ShellSettings{}, std::move(context),
        platform::BridgeSecrets{std::move(invoke_key), std::move(transport_script),
                                std::move(relay_script)});
    // A normal exit, so that buffered output is flushed.
    std::exit(outcome.exit_code);
}
