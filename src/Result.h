#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// What a call that can fail hands back, in the manner of std::expected: its value, or the error
// that stopped it, by default the text the user is told ("No space left on device"). Where a
// failure must tell more than a text (the line it concerns, what was done anyway), the error
// is a small struct of the call's own. The call returns its value as it is, or
// Unexpected{error}:
//
//     Result<QByteArray> read(const QString& path)
//     {
//         ...
//         if (!file.open(QIODevice::ReadOnly))
//             return Unexpected{file.errorString()};
//         return file.readAll();
//     }
//
// and its caller looks before it takes: `if (!bytes) say(bytes.error()); else use(*bytes);`.
// Nothing is thrown. Taking the value of a call that failed, or the error of one that did not,
// is a fault of the program, which stops it. A result nobody looks at is a compiler warning
// (an error where warnings are): a failure is handled, or passed over in so many words,
// `(void)Disk::remove(path);`.

namespace ResultDetail {

template <typename From, typename To>
concept Makes = std::is_constructible_v<To, From>;

} // namespace ResultDetail

// The error of a call that failed, on its way into a Result.
template <typename E> class Unexpected
{
public:
    explicit Unexpected(E error) : m_error(std::move(error)) {}

    E& error() & noexcept { return m_error; }
    const E& error() const& noexcept { return m_error; }
    E&& error() && noexcept { return std::move(m_error); }

private:
    E m_error;
};

template <typename E> Unexpected(E) -> Unexpected<E>;

namespace ResultDetail {

template <typename T> inline constexpr bool isUnexpected = false;
template <typename E> inline constexpr bool isUnexpected<Unexpected<E>> = true;

// What a Result's value may be made from: whatever makes a T, but a Result or an error.
template <typename U, typename T, typename Self>
concept MakesValue = Makes<U, T> && !std::is_same_v<std::remove_cvref_t<U>, Self> &&
                     !isUnexpected<std::remove_cvref_t<U>>;

[[noreturn]] inline void noValue()
{
    qFatal("Result: the value of a call that failed was taken");
}

[[noreturn]] inline void noError()
{
    qFatal("Result: the error of a call that did not fail was taken");
}

} // namespace ResultDetail

template <typename T, typename E = QString> class [[nodiscard]] Result
{
    static_assert(!std::is_reference_v<T> && !std::is_reference_v<E>);
    static_assert(!ResultDetail::isUnexpected<std::remove_cv_t<T>>);

public:
    using value_type = T;
    using error_type = E;

    Result() requires std::is_default_constructible_v<T> : m_state(std::in_place_index<0>) {}

    // The constraint keeps a Result out, and so the copy and the move (which clang-tidy, blind
    // to concepts, takes for hidden).
    template <ResultDetail::MakesValue<T, Result> U = T>
    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload)
    explicit(!std::is_convertible_v<U&&, T>) Result(U&& value)
        : m_state(std::in_place_index<0>, std::forward<U>(value))
    {
    }

    template <ResultDetail::Makes<E> G>
    Result(const Unexpected<G>& failure) : m_state(std::in_place_index<1>, failure.error())
    {
    }

    template <ResultDetail::Makes<E> G>
    Result(Unexpected<G>&& failure) : m_state(std::in_place_index<1>, std::move(failure).error())
    {
    }

    bool has_value() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return *valueOf(m_state); }
    const T& value() const& { return *valueOf(m_state); }
    T&& value() && { return std::move(*valueOf(m_state)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return valueOf(m_state); }
    const T* operator->() const { return valueOf(m_state); }

    E& error() & { return *errorOf(m_state); }
    const E& error() const& { return *errorOf(m_state); }
    E&& error() && { return std::move(*errorOf(m_state)); }

    template <typename U> T value_or(U&& otherwise) const&
    {
        return has_value() ? *valueOf(m_state) : static_cast<T>(std::forward<U>(otherwise));
    }
    template <typename U> T value_or(U&& otherwise) &&
    {
        return has_value() ? std::move(*valueOf(m_state))
                           : static_cast<T>(std::forward<U>(otherwise));
    }
    template <typename G> E error_or(G&& otherwise) const&
    {
        return has_value() ? static_cast<E>(std::forward<G>(otherwise)) : *errorOf(m_state);
    }

private:
    // By index, not by type: the value and the error may be of one type (a text either way).
    using State = std::variant<T, E>;

    template <typename S> static auto* valueOf(S& state)
    {
        if (state.index() != 0)
            ResultDetail::noValue();
        return std::get_if<0>(&state);
    }
    template <typename S> static auto* errorOf(S& state)
    {
        if (state.index() != 1)
            ResultDetail::noError();
        return std::get_if<1>(&state);
    }

    State m_state;
};

// A call that has nothing to hand back but whether it failed, and why.
template <typename E> class [[nodiscard]] Result<void, E>
{
    static_assert(!std::is_reference_v<E>);

public:
    using value_type = void;
    using error_type = E;

    Result() = default;

    template <ResultDetail::Makes<E> G>
    Result(const Unexpected<G>& failure) : m_error(std::in_place, failure.error())
    {
    }

    template <ResultDetail::Makes<E> G>
    Result(Unexpected<G>&& failure) : m_error(std::in_place, std::move(failure).error())
    {
    }

    bool has_value() const noexcept { return !m_error.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    void value() const
    {
        if (!has_value())
            ResultDetail::noValue();
    }
    void operator*() const { value(); }

    E& error() & { return *errorOf(m_error); }
    const E& error() const& { return *errorOf(m_error); }
    E&& error() && { return std::move(*errorOf(m_error)); }
    template <typename G> E error_or(G&& otherwise) const&
    {
        return has_value() ? static_cast<E>(std::forward<G>(otherwise)) : *m_error;
    }

private:
    template <typename S> static auto* errorOf(S& error)
    {
        if (!error.has_value())
            ResultDetail::noError();
        return &*error;
    }

    std::optional<E> m_error;
};
