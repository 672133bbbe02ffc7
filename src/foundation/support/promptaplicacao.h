#pragma once

// Marks the calling thread: the questions and messages it sends through
// prompt() are shown by the application's thread, which must keep running
// its event loop while this thread works.
void PromptPelaAplicacao();
