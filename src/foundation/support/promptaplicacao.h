#pragma once

// Marks the calling thread: the questions and messages it sends through
// prompt() are shown by the application's thread, which must keep running
// its event loop while this thread works.
void PromptPelaAplicacao();
// Marks the calling worker: its questions and messages are shown by the
// thread that waits for its work in the job service's one wait
// (TTrabalhador::NoChamador), the hand-back the job service orders itself.
void PromptPeloChamador();
