#include "desktop/InputMethod.h"

#include <QWidget>

#if defined(Q_OS_WIN)
#include <windows.h>

#include <imm.h>

void SetInputMethodOpen(QWidget* field, bool open) {
    const auto window = reinterpret_cast<HWND>(field->window()->winId());
    // Qt takes the input context away from a field that accepts no input method: nothing to close.
    HIMC context = ImmGetContext(window);
    if (!context) {
        return;
    }
    ImmSetOpenStatus(context, open ? TRUE : FALSE);
    if (open) {
        DWORD conversion = 0;
        DWORD sentence = 0;
        ImmGetConversionStatus(context, &conversion, &sentence);
        conversion = (conversion & ~DWORD(IME_CMODE_KATAKANA)) | IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
        ImmSetConversionStatus(context, conversion, sentence);
    }
    ImmReleaseContext(window, context);
}
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace {

// State() of Fcitx's latest input context: 2 is active (the group's input method, here Mozc).
constexpr int fcitxActive = 2;
// A new window's input context reaches Fcitx about 100 ms after the window has the focus; until
// then the controller acts on the context of the window that had it before. So the state is read
// again once a new context would have come (settleMs), and the activation repeated if it has.
constexpr int retryMs = 50;
constexpr int settleMs = 300;
constexpr int tries = 20;

QDBusMessage FcitxCall(const char* method) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
        QStringLiteral("org.fcitx.Fcitx.Controller1"), QString::fromLatin1(method));
    // An input method the user does not run is not started for the program.
    call.setAutoStartService(false);
    return call;
}

// The controller acts on whatever input context has the desktop's focus: ours only while the
// field has it.
bool HoldsFocus(const QWidget* field) {
    return field && field->hasFocus() && field->isActiveWindow();
}

// Runs done with the reply once it has come, unless the field has gone or lost the focus.
void OnReply(const QPointer<QWidget>& field, const char* method,
             std::function<void(const QDBusMessage&)> done) {
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(FcitxCall(method)), field);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, field,
                     [field, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         // An error reply: no Fcitx on the bus, or one without this call.
                         if (HoldsFocus(field) && finished->reply().type() == QDBusMessage::ReplyMessage) {
                             done(finished->reply());
                         }
                     });
}

void ActivateFcitx(const QPointer<QWidget>& field, int triesLeft);

void CheckFcitx(const QPointer<QWidget>& field, int triesLeft, bool settled) {
    OnReply(field, "State", [field, triesLeft, settled](const QDBusMessage& state) {
        if (state.arguments().value(0).toInt() != fcitxActive) {
            QTimer::singleShot(retryMs, field, [field, triesLeft] { ActivateFcitx(field, triesLeft - 1); });
        } else if (!settled) {
            QTimer::singleShot(settleMs, field, [field, triesLeft] { CheckFcitx(field, triesLeft, true); });
        }
    });
}

void ActivateFcitx(const QPointer<QWidget>& field, int triesLeft) {
    if (triesLeft > 0 && HoldsFocus(field)) {
        OnReply(field, "Activate",
                [field, triesLeft](const QDBusMessage&) { CheckFcitx(field, triesLeft, false); });
    }
}

// Input methods serve windows on a display; the offscreen and minimal platforms have none, and
// the desktop's input method must not be switched from there.
bool OnDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == u"xcb" || platform.startsWith(u"wayland");
}

} // namespace

void SetInputMethodOpen(QWidget* field, bool open) {
    if (!OnDisplay() || !HoldsFocus(field)) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    if (open) {
        ActivateFcitx(field, tries);
    } else {
        bus.asyncCall(FcitxCall("Deactivate"));
    }
}
#endif
