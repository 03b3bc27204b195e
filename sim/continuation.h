// What a question of the dialog does with its answer: a small callable kept in place.
//
// A caller's every key asks the next question, and the question keeps what is to be done with
// its answer until the answer comes. The callables are the board's and the game's lambdas, which
// capture `this` and nothing more (a test's capture a few references), so a Continuation takes
// only callables that are trivially copyable and fit in three pointers: keeping one, handing it
// on and dropping it are plain copies, with no manager to call and nothing to allocate, as a
// std::function would need. A callable that does not fit is refused when it is compiled. The
// copy is made word by word (the sanitizers check a word as one access, where a copy of the
// whole would be a checked memcpy call), and only a continuation that holds a callable has
// words to copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace sim {

template <typename... Args>
class Continuation {
  public:
    Continuation() = default;
    Continuation(std::nullptr_t) {}
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Continuation> &&
             std::is_invocable_r_v<void, const F&, Args...>) Continuation(const F& callable)
        : call_(&call<F>) {
        static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                      "a continuation keeps only callables copied as plain bytes");
        static_assert(sizeof(F) <= sizeof(storage_) && alignof(F) <= alignof(void*),
                      "a continuation keeps callables of at most three pointers");
        ::new (static_cast<void*>(storage_)) F(callable);
    }

    [[gnu::always_inline]] Continuation(const Continuation& other) noexcept { copy(other); }
    [[gnu::always_inline]] Continuation& operator=(const Continuation& other) noexcept {
        copy(other);
        return *this;
    }

    // This continuation, which is left empty: a question's answer takes it before it runs.
    [[gnu::always_inline]] Continuation take() {
        Continuation taken = *this;
        call_ = nullptr;
        return taken;
    }

    explicit operator bool() const { return call_ != nullptr; }
    void operator()(Args... args) const { call_(storage_, args...); }

  private:
    template <typename F>
    static void call(const unsigned char* storage, Args... args) {
        (*std::launder(reinterpret_cast<const F*>(storage)))(args...);
    }

    [[gnu::always_inline]] void copy(const Continuation& other) {
        using Word [[gnu::may_alias]] = std::uintptr_t;
        call_ = other.call_;
        if (call_ == nullptr) return;
        for (std::size_t i = 0; i < words; ++i)
            reinterpret_cast<Word*>(storage_)[i] = reinterpret_cast<const Word*>(other.storage_)[i];
    }

    static constexpr std::size_t words = 3;
    alignas(void*) unsigned char storage_[words * sizeof(void*)];
    void (*call_)(const unsigned char*, Args...) = nullptr;
};

} // namespace sim
