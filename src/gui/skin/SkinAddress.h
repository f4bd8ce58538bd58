// Addresses a skin gives its link buttons ("SCREEN": "Link", "Web1" to "Web3" of the main skin
// file). A skin that leaves an address empty has no such button: the window hides it.
#pragma once

#include <QString>
#include <string>

namespace brindle {

// What a button opens for the skin value `value`: an http, https, mailto or file address as it
// is; a value without a scheme is a file relative to `programFolder` ("Help/index.html"), given
// as a file URL. Empty for an empty value and for any other scheme, which the program does not
// hand to the desktop.
QString SkinAddressTarget(const std::string& value, const std::string& programFolder);

// The target as a person reads it: the path of a local file, the address otherwise.
QString SkinAddressText(const QString& target);

// A button's tooltip for the target: `helpText` for the program's own help page `helpPage` (a
// path), which says what the button does rather than where the page lies; SkinAddressText for
// any other target.
QString SkinAddressTooltip(const QString& target, const QString& helpPage, const QString& helpText);

} // namespace brindle
