/*
 * Keeps an exception's text both as QString and as UTF-8, and turns whatever is being handled into
 * a shared Exception that can outlive its catch block.
 */
#include "Platform/Core/Exception.h"

Exception::Exception(const QString& message) {
    SetMessage(message);
}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message) {
    FMessage = message;
    // what() returns a pointer into this buffer, so it must change together with FMessage.
    FWhat = message.toUtf8();
}

const Exception& Exception::BaseException() const {
    const Exception* e = this;
    while (e->FInner)
        e = e->FInner.get();
    return *e;
}

std::shared_ptr<const Exception> Exception::Current() {
    std::exception_ptr p = std::current_exception();
    if (!p)
        return nullptr;
    try {
        // An exception_ptr cannot be inspected directly; rethrowing lets the catch clauses sort it
        // by type.
        std::rethrow_exception(p);
    } catch (const Exception& e) {
        return e.Clone();
    } catch (const std::exception& e) {
        return std::make_shared<Exception>(QString::fromUtf8(e.what()));
    } catch (...) {
        return std::make_shared<Exception>(QStringLiteral("Unknown error"));
    }
}

void Abort() {
    throw EAbort(QStringLiteral("Operation aborted"));
}
