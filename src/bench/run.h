// The start of a run (Windows only): the boxes emptied, the computer
// information collected and the first stage launched, on the main thread.
// The run goes on in the stages' workers; set_run_ended_handler
// (bench/evaluation.h) tells when it is over.
#pragma once

void start_evaluation();
