#pragma once
// The package's diagnostic lines. The launch-monitor client and its Bluetooth transport report
// what they decide through `diag`; the application installs one sink at start that turns the
// lines into R10 log lines. Until a sink is installed, lines go to standard error.
#include <functional>
#include <string_view>

namespace corvane {

using DiagSink = std::function<void(std::string_view line)>;

// Writes one diagnostic line: to the installed sink, or to standard error followed by a newline.
// May be called from any thread.
void diag(std::string_view line);

// Installs the process-wide sink. Only the first install counts; later ones change nothing and
// return false. The sink must accept calls from several threads at once.
bool set_diag_sink(DiagSink sink);

}  // namespace corvane
