// The lighting panel on the main skin against a virtual keyboard process, and the helpers its
// tests share: the keyboard's reports decoded, clicks on the panel's controls, the files.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

#include "SimKeyboard.h"
#include "core/device/KeyboardSession.h"
#include "core/lighting/LightingSwitch.h"
#include "core/platform/IniFile.h"
#include "gui/desktop/SessionRunner.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/skin/CPictureStatic.h"
#include "gui/widgets/CBitmapSlider.h"
#include "gui/widgets/CSkinColorBtn.h"

namespace brindle::test {

using namespace brindle::lighting_ids;
using Bytes = std::vector<uint8_t>;

// The BRINDLE_BIN_DIR environment variable wins over the BRINDLE_BIN_DIR value built into the
// program. An empty variable counts as unset, so the built-in folder is used.
inline QString BinDir() {
    const QByteArray env = qgetenv("BRINDLE_BIN_DIR");
    return env.isEmpty() ? QStringLiteral(BRINDLE_BIN_DIR) : QString::fromLocal8Bit(env);
}

// One report as the keyboard logged it: command, length, address, payload.
struct Sent {
    int command;
    int length;
    // The address is little-endian in bytes 5 and 6 of the report. For example, bytes 0xC0 and
    // 0x02 give 704.
    int address;
    Bytes data;
};

// Byte 3 is the command, byte 4 the length and bytes 5–6 the address. The payload starts at byte 8
// and is copied only for lighting and key-colour writes, so every other command decodes with empty
// data. The report must hold at least 8 + length bytes.
inline Sent Decode(const Bytes& r) {
    Sent s{r[3], r[4], r[5] | r[6] << 8, {}};
    if (s.command == cmd::kWriteLighting || s.command == cmd::kWriteKeyColours)
        s.data.assign(r.begin() + 8, r.begin() + 8 + s.length);
    return s;
}

// The expected order is StartKeyboard once per program, then MakePanel before each test and
// DestroyPanel after it, then StopKeyboard. Attach, Traffic and the Expect helpers all read the
// one keyboard process's control log.
class LightingPanelFixture {
protected:
    testing::SimKeyboard* keyboard_ = nullptr;
    std::unique_ptr<QTemporaryDir> user_;
    std::unique_ptr<KeyboardSession> session_;
    CBaseDialog* window_ = nullptr;
    std::unique_ptr<SessionRunner> runner_;
    LightingPanel* panel_ = nullptr;
    // These record what the panel asks of its host through the callbacks wired in MakePanel.
    // MakePanel resets them for each test.
    std::vector<int> reportRates_;
    std::map<int, QColor> keyColours_;
    int keyMarksCleared_ = 0;

    QString Skins() const { return BinDir() + "/Skins/"; }

    // Waits until every job so far has run and its result reached the panel.
    void Settle() {
        // Several rounds let a result delivered by processEvents start further jobs, which the
        // next WaitIdle then waits for.
        for (int i = 0; i < 3; ++i) {
            session_->WaitIdle();
            QCoreApplication::processEvents();
        }
    }

    void SetBlock(int profile, int offset, Bytes bytes) {
        // On failure QVERIFY records the failure and returns from this helper only. The calling
        // test goes on.
        QVERIFY(Succeeded(session_->WriteLightingField(profile, offset, bytes)));
    }
    // The keyboard arrived with `active` active; the switch as vara.ini says.
    void Attach(int active, bool switchOn) {
        // The switch is written before the attach so the panel reads it from vara.ini while it
        // loads.
        WriteLightingSwitch(panel_->SettingsFile(), switchOn);
        QVERIFY(Succeeded(session_->SwitchActiveProfile(active)));
        // The spy exists before OnKeyboardAttached so that an early refreshed signal is not
        // missed.
        QSignalSpy refreshed(panel_, &LightingPanel::refreshed);
        panel_->OnKeyboardAttached(active);
        QVERIFY(refreshed.wait(5000));
        Settle();
        // Clearing the log last keeps the attach's own reports out of the next Traffic or
        // ExpectLightingTransfer.
        QCOMPARE(keyboard_->Ctl("clear-log").exit, 0);
    }
    std::vector<Sent> Traffic() {
        Settle();
        std::vector<Sent> sent;
        for (const Bytes& r : keyboard_->ControlLog())
            sent.push_back(Decode(r));
        // Each call drains the log, so a second call sees only reports sent after the first.
        keyboard_->Ctl("clear-log");
        return sent;
    }
    // Exactly one transfer holding these lighting writes (address, bytes).
    void ExpectLightingTransfer(const std::vector<std::pair<int, Bytes>>& writes) {
        const std::vector<Sent> sent = Traffic();
        // The transfer is a begin report, then the writes, then an end report. Two writes
        // therefore mean four reports.
        QCOMPARE(sent.size(), writes.size() + 2);
        QCOMPARE(sent.front().command, int(cmd::kBeginTransfer));
        QCOMPARE(sent.back().command, int(cmd::kEndTransfer));
        for (size_t i = 0; i < writes.size(); ++i) {
            QCOMPARE(sent[i + 1].command, int(cmd::kWriteLighting));
            QCOMPARE(sent[i + 1].address, writes[i].first);
            QCOMPARE(sent[i + 1].data, writes[i].second);
        }
    }
    Bytes Lighting(int profile) {
        const Bytes all = keyboard_->Dump("lighting");
        // Each profile owns 42 bytes, so profile 1 is bytes 42–83. This matches the addresses the
        // tests expect: a profile's address is profile × 42 + offset.
        return Bytes(all.begin() + profile * 42, all.begin() + profile * 42 + 42);
    }
    void Choose(QComboBox* combo, int index) {
        // The item is clicked in the open popup rather than set with setCurrentIndex, so the
        // combo's activated signal fires as it does for a user.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        const QRect item = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo->currentIndex(), index);
    }
    void Click(int id) {
        QWidget* w = panel_->Controls().Control(id);
        // A click on a hidden control fails the test and names the control's id.
        QVERIFY2(w->isVisible(), qPrintable(QStringLiteral("control %1 is hidden").arg(id)));
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    QString Ini(const std::string& path, const char16_t* section, const char16_t* key) {
        // A missing key gives an empty string, and at most 300 characters are read.
        return QString::fromStdU16String(ReadIniString(path, section, key, u"", 300));
    }
    std::vector<int> VisibleModeControls() {
        std::vector<int> shown;
        for (auto& [id, w] : panel_->Controls().Controls())
            if (w->isVisible() && !LightingPanelControls::AlwaysShown(id))
                shown.push_back(id);
        return shown;
    }

    // A keyboard for the whole test program; false when it cannot run.
    bool StartKeyboard(const std::string& name, const std::vector<std::string>& options = {}) {
        // The answer timeout is set before the keyboard process is created.
        qputenv("BRINDLE_ANSWER_TIMEOUT_MS", "200");
        keyboard_ = new testing::SimKeyboard(name, options);
        // The test program is skipped unless the keyboard process is ready and the main skin file
        // exists.
        return keyboard_->Ready() && QFile::exists(Skins() + "Main.ini");
    }
    void StopKeyboard() { delete keyboard_; }

    // A fresh session, window and panel over the keyboard; every profile with effect 1.
    void MakePanel() {
        user_ = std::make_unique<QTemporaryDir>();
        SessionSettings settings;
        settings.userFolder = user_->path().toStdString();
        settings.exchange.answerTimeout = std::chrono::milliseconds(1000);
        // The panel's traffic is its writes alone: the read each write keeps in the history is
        // the session's business (its own tests), and the history stays in the test's folder.
        settings.history = HistoryUse::Skip;
        settings.historyFolder = (user_->path() + "/history").toStdString();
        // No window pointer is passed to the session.
        session_ = std::make_unique<KeyboardSession>(keyboard_->Api(), settings, nullptr);
        session_->SetWindowReady();
        session_->Start(SessionMode::OneShot);
        for (int p = 0; p < 3; ++p)
            SetBlock(p, 0, {1, 5, 2, 0xFF, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0});

        window_ = new CBaseDialog(102, nullptr, Skins() + "Main.ini", Skins());
        // The skin must load before the runner and panel are built on the window.
        QCOMPARE(window_->LoadSkin(), CBaseDialog::SkinResult::Loaded);
        runner_ = std::make_unique<SessionRunner>(*session_, window_);
        reportRates_.clear();
        keyColours_.clear();
        keyMarksCleared_ = 0;
        LightingPanelSetup setup;
        setup.userFolder = user_->path().toStdString();
        setup.defaultUserModesFile = (Skins() + "UserDengColor_3.userd").toStdString();
        setup.host.showKeyColour = [this](int id, const QColor& c) { keyColours_[id] = c; };
        setup.host.clearKeyMarks = [this] { ++keyMarksCleared_; };
        setup.host.selectReportRate = [this](int rate) { reportRates_.push_back(rate); };
        const std::string lang = (BinDir() + "/Lang0409.ini").toStdString();
        setup.host.modeName = [lang](int code) {
            return QString::fromStdU16String(
                ReadIniString(lang, u"Mode", QString::number(code).toStdU16String(), u"1", 64));
        };
        // The boxes are created before the panel, so it can find them among the window's children
        // by these object names.
        for (int id : {1208, 1209, 1210}) {
            auto* box = new QLineEdit(window_); // the window's number boxes
            box->setObjectName(QString::number(id));
        }
        panel_ = new LightingPanel(*window_, *runner_, std::move(setup));
        // Initialise(1) comes before show(), and the test waits until the window is exposed so
        // that clicks reach visible widgets.
        panel_->Initialise(1);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    void DestroyPanel() {
        // The queue is settled first so no job result is delivered after its window is gone. The
        // window goes before the runner, and the runner before the session.
        Settle();
        delete window_;
        window_ = nullptr;
        runner_.reset();
        session_.reset();
    }
};

} // namespace brindle::test
