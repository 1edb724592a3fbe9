#pragma once
// Window messages and idle work.
//
// Messages: a message number WM_USER + N is the Qt event type QEvent::User + N. PostMessage queues a
// TMessage for the receiver (never delivered synchronously); Qt drops it when the receiver is
// destroyed first. A receiver keeps a TMessageMap and lets it look at each event first:
//     bool TFormMain::event(QEvent* e) { return FMessages.Dispatch(e) || QWidget::event(e); }
// Dispatch runs the handler registered for the message and routes any exception it throws to
// HandleCurrentException, so no error crosses the event loop.
//
// Idle work: the application's idle moment is a zero-delay timer, which fires once the events
// already queued have been processed.
// - RunWhenIdle(context, key, work): runs work once at the next idle moment. Requests with the same
//   context and key made before then are coalesced (the latest work runs, once). Work whose context
//   was destroyed in between is dropped. A null context means none.
// - AddIdleHandler(handler): a standing handler, run once per idle moment; an idle moment happens
//   after WakeIdle() (many calls before it count as one) or after any RunWhenIdle request. The id
//   it returns is valid at once, also on a worker; RemoveIdleHandler(id) stops the handler.
// All of it is for the main thread; calls from another thread are forwarded to it.
#include <QEvent>
#include <QObject>
#include <functional>
#include <map>

inline constexpr int WM_USER = QEvent::User;

class TMessage : public QEvent {
public:
    TMessage(int msg, qintptr wParam, qintptr lParam)
        : QEvent(QEvent::Type(msg)), WParam(wParam), LParam(lParam) {}
    int Msg() const { return int(type()); }
    qintptr WParam;
    qintptr LParam;
};

// msg must lie in WM_USER .. QEvent::MaxUser (else EArgumentException). A null receiver is ignored.
void PostMessage(QObject* receiver, int msg, qintptr wParam = 0, qintptr lParam = 0);

class TMessageMap {
public:
    using THandler = std::function<void(TMessage&)>;
    void On(int msg, THandler handler) { FHandlers[msg] = std::move(handler); }
    // True when e is a message this map handles (whether or not its handler failed).
    bool Dispatch(QEvent* e);

private:
    std::map<int, THandler> FHandlers;
};

void RunWhenIdle(QObject* context, int key, std::function<void()> work);

int AddIdleHandler(std::function<void()> handler);
void RemoveIdleHandler(int id);
void WakeIdle();
