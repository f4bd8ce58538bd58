/*
 * Gathers what the key assignment dialog works on (session key access, texts, skin folder, hooks)
 * from the window's key view host and runs the dialog modally for one key. A guarded pointer keeps
 * the dialog while it is in exec, so cancelling and re-captioning can reach it from outside. The
 * open-dialog counter is only read here; the dialog gets its address as openCount.
 */
#include "gui/mainwnd/CompositeLauncher.h"

#include <QPointer>

#include "core/app/DetachedProgram.h"
#include "core/app/KeyTooltipText.h"
#include "core/app/KeyViewTable.h"
#include "core/config/ConfigImage.h"
#include "core/config/KeyAssignment.h"
#include "core/device/KeyboardSession.h"
#include "core/keys/KeyStoreMacroSettings.h"
#include "core/platform/KeyStore.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/mainwnd/KeyViewHost.h"
#include "gui/skin/CPngButton.h"

namespace brindle {
namespace {

// Read by OpenCompositeDialogs; nothing in this file changes it, and its address goes to the
// dialog as s.openCount.
std::atomic<int> openDialogs{0};
// A QPointer turns null by itself when the dialog, a local of RunCompositeDialog, is destroyed.
QPointer<Keyweave_DlgComposite> openDialog;

} // namespace

void RunCompositeDialog(KeyViewHost& host, int layer, int keyCode, int controlId,
                        const CompositeLaunchHooks& hooks) {
    KeyboardSession* session = &host.Session();
    // A second request while a dialog is in exec opens nothing.
    if (openDialog)
        return;
    // A key the keyboard's key table has no place for (the extra keys) cannot keep an assignment:
    // it is refused here, with the reason brindlectl gives, before anything is edited.
    if (keyCode >= 0) {
        const std::size_t entry = static_cast<std::size_t>(keyCode);
        const KeyHold hold = KeyboardCanHold(entry, session->FactoryTable());
        if (hold != KeyHold::OnKeyboard) {
            // For entries from the first extra-key entry on, the remainder by the bank size gives
            // the extra key's number in either bank: bank-0 entry plus kExtraKeysPerBank plus 2
            // gives 2. Smaller codes are key indexes and get -1.
            const int extra = keyCode >= static_cast<int>(kExtraKeyBank0Entry)
                                  ? (keyCode - static_cast<int>(kExtraKeyBank0Entry)) %
                                        static_cast<int>(kExtraKeysPerBank)
                                  : -1;
            const std::u16string name =
                extra >= 0
                    ? ExtraKeyName(extra)
                    : KeyViewName(KeyIndexToCode(static_cast<KeyIndex>(keyCode)), host.Lookup());
            host.Messages().ShowInfo(KeyHoldReason(hold, name, host.Lookup()));
            return;
        }
    }
    // Declared before the dialog, so it is destroyed after it; it stays null when the host has no
    // profile store.
    std::unique_ptr<KeyStoreMacroSettings> settings;
    if (host.AppProfiles() != nullptr)
        settings = std::make_unique<KeyStoreMacroSettings>(*host.AppProfiles());

    CompositeServices s;
    s.keys = SessionKeyAccess(*session);
    s.lookup = host.Lookup();
    s.skinFolder = host.Skin().SkinFolder();
    // With the trailing slash, file names can be appended to the folder directly.
    if (!s.skinFolder.endsWith(QLatin1Char('/')))
        s.skinFolder += QLatin1Char('/');
    s.messages = &host.Messages();
    s.settings = settings.get();
    // Captures the host by reference; the modal exec keeps every use of it inside this call.
    s.markChanged = [&host] { host.EnableApply(); };
    s.refreshKeys = hooks.refreshKeys;
    s.openHelp = hooks.openHelp;
    s.exitProcess = hooks.exitProcess;
    s.onScreenKeyboard = FindOnScreenKeyboard();
    s.startProgram = [](const std::string& program) { return StartProgramDetached(program); };
    s.openCount = &openDialogs;

    CompositeTarget target;
    target.layer = layer;
    // Extra keys arrive as their entry (0x100 + n); keys as their key index.
    target.entryIndex = keyCode;
    target.controlId = controlId;
    if (CPngButton* button = host.Button(controlId))
        target.buttonRect = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());

    Keyweave_DlgComposite dialog(target, std::move(s), &host.Skin());
    // A failed Initialise returns before openDialog is set, so cancel and language calls never see
    // that dialog.
    if (!dialog.Initialise())
        return;
    openDialog = &dialog;
    dialog.exec();
    openDialog = nullptr;
}

int OpenCompositeDialogs() {
    return openDialogs.load();
}

void CancelCompositeDialog() {
    if (openDialog)
        openDialog->reject();
}

void ApplyLanguageToCompositeDialog(const TextLookup& lookup) {
    if (openDialog)
        openDialog->ApplyLanguage(lookup);
}

} // namespace brindle
