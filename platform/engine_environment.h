#pragma once

namespace quillora::platform {

// Sets what the engine reads from the environment, which its web processes
// inherit; what the user set stands. Runs first in main, before any other thread
// starts:
// - on a machine without a GPU, drawing on the CPU directly
//   (draw_on_the_cpu_without_gpu);
// - the sound of every player through one output of the engine's (its audio
//   mixer), which keeps playing across a player's seeks, instead of an output per
//   player that each seek pauses and starts again. Starting such an output again
//   now and then reads a time centuries ahead from the sound server, and the
//   player's clock stays there: its film stands still for good after that seek.
//   The players run on the system's clock instead. "0" turns the mixer off.
void prepare_engine_environment();

}  // namespace quillora::platform
