// The accessible names of the main window's controls that show only a picture: the report-rate
// buttons, the lock and bank indicators, the Fn key, the version, and the lighting panel's
// switch, sliders, colour buttons and pictures. Named from the language texts, so it runs again
// on every language change.
#pragma once

#include <functional>

class QWidget;

#include "core/lang/TextLookup.h"

namespace brindle {

class CPngButton;
class LightingPanelControls;

// `button` gives the main window's skinned button of a control id (nullptr when it has none);
// `panel` may be nullptr while the lighting panel is not made yet.
void NameMainWindowControls(const std::function<CPngButton*(int)>& button,
                            LightingPanelControls* panel, const TextLookup& lookup);

} // namespace brindle
