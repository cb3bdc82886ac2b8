// The humidity evaluation program: one run over one model date in the working
// directory ("wavemap.config", the gridded data file with its descriptor and the model
// file set), leaving the output data file, its descriptor and a report on standard
// output.
#pragma once

namespace qvcheck {

// Exit status of a run refused for its input (configuration or model header).
inline constexpr int refused_status = 1;

// Runs the whole evaluation and returns the process's exit status: 0 at the normal end,
// refused_status when the configuration or the model header cannot be evaluated.  File
// errors end the process inside (status 127).
int run();

}  // namespace qvcheck
