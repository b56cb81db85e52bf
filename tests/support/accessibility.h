#pragma once

// Switches the platform's accessibility on or off, as a screen reader's arrival does on a
// desktop: widgets then report their changes (typed text, focus, names) as they would to it.
// Returns false where the platform has no accessibility at all.
bool set_accessibility_active(bool active);
