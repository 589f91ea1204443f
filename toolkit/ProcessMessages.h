// Letting queued events run in the middle of long work on the window thread.
#pragma once

// Runs what is queued: posted events (repaints, queued calls) every time, and
// a full pass that also takes new input and due timers from the platform
// once about a millisecond has passed since the last. Cheap on an empty
// queue, so it can run before every byte of a long display step.
void ProcessMessages();

// Always a full pass over the queue.
void ProcessMessagesFully();
