#pragma once
// The root of the system's errors and the classes most code needs.
//
// Contract:
// - Exception carries a message and an optional inner exception: the error that was being handled
//   when this one was raised. The chain runs from the outermost to the innermost (BaseException()).
// - EAbort is the silent cancel: handlers that show errors skip it. Abort() throws it.
// - Every class made with ORVANTA_EXCEPTION_CLASS keeps its dynamic type through Clone() and
//   Raise(), so an error can be stored in a chain or carried to another thread and rethrown as
//   what it was.
// - RaiseOuterException(outer), called inside a catch block, throws outer with the exception being
//   handled as its inner exception.
#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>

class Exception : public std::exception {
public:
    explicit Exception(const QString& message = QString());
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& message);

    // The exception that was being handled when this one was raised; null at the innermost.
    const Exception* InnerException() const { return FInner.get(); }
    const std::shared_ptr<const Exception>& InnerPtr() const { return FInner; }
    void SetInnerException(std::shared_ptr<const Exception> inner) { FInner = std::move(inner); }
    // The innermost exception of the chain (this one when it has no inner exception).
    const Exception& BaseException() const;

    virtual const char* ClassName() const { return "Exception"; }
    virtual std::shared_ptr<Exception> Clone() const { return std::make_shared<Exception>(*this); }
    [[noreturn]] virtual void Raise() const { throw *this; }

    const char* what() const noexcept override { return FWhat.constData(); }

    // The exception being handled (std::current_exception), as an Exception: one of ours keeps
    // its type, another std::exception becomes an Exception with its what() text. Null outside
    // a handler.
    static std::shared_ptr<const Exception> Current();

private:
    QString FMessage;
    QByteArray FWhat;
    std::shared_ptr<const Exception> FInner;
};

#define ORVANTA_EXCEPTION_CLASS(Name, Base)                                                                  \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* ClassName() const override { return #Name; }                                             \
        std::shared_ptr<Exception> Clone() const override { return std::make_shared<Name>(*this); }          \
        [[noreturn]] void Raise() const override { throw *this; }                                            \
    };

ORVANTA_EXCEPTION_CLASS(EAbort, Exception)
ORVANTA_EXCEPTION_CLASS(EConvertError, Exception)
ORVANTA_EXCEPTION_CLASS(EInvalidOperation, Exception)
ORVANTA_EXCEPTION_CLASS(EArgumentException, Exception)
ORVANTA_EXCEPTION_CLASS(EFileStreamError, Exception)

// The silent cancel.
[[noreturn]] void Abort();

// Inside a catch block: throws outer with the exception being handled as its inner exception.
template <class E> [[noreturn]] void RaiseOuterException(E outer) {
    outer.SetInnerException(Exception::Current());
    throw outer;
}
