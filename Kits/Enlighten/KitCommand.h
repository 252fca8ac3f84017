/*
 * Hides the type of a callable behind a table of three functions (call, move, destroy) picked when
 * the command is constructed. The callable sits in the command's own storage, or that storage
 * holds just a pointer to it on the heap. The table pointer doubles as the state: null means
 * empty, and then the storage holds nothing to move or destroy.
 */
#pragma once
// A queued command of the update manager: a callable of no arguments, kept in place when it fits
// (the host's light records travel by value, one command a light a frame), on the heap otherwise.
// Move-only; the thread that runs a command may destroy it.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Enlighten
{
class KitCommand
{
public:
    static constexpr size_t kInlineSize = 192;

    KitCommand() = default;
    // The constraint keeps this template from taking a KitCommand as its callable, which would
    // wrap a command in a command instead of moving it.
    template<class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, KitCommand>>>
    KitCommand(F&& function) // NOLINT: a lambda converts as it did to std::function
    {
        using T = std::decay_t<F>;
        if constexpr (Fits<T>())
        {
            ::new (static_cast<void*>(m_Storage)) T(std::forward<F>(function));
            m_Ops = &kInlineOps<T>;
        }
        else
        {
            *reinterpret_cast<T**>(m_Storage) = new T(std::forward<F>(function));
            m_Ops = &kHeapOps<T>;
        }
    }
    KitCommand(KitCommand&& other) noexcept { Take(other); }
    KitCommand& operator=(KitCommand&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            Take(other);
        }
        return *this;
    }
    KitCommand(const KitCommand&) = delete;
    KitCommand& operator=(const KitCommand&) = delete;
    ~KitCommand() { Reset(); }

    // Needs a command that is not empty; test it with operator bool first. Calling does not use up
    // the callable.
    void operator()() { m_Ops->call(m_Storage); }
    explicit operator bool() const { return m_Ops != nullptr; }

private:
    struct Ops
    {
        void (*call)(void* storage);
        void (*move)(void* from, void* to);
        void (*destroy)(void* storage);
    };

    template<class T>
    static constexpr bool Fits()
    {
        // Take is noexcept and moves an inline callable itself, so a move that may throw sends the
        // callable to the heap, where only its pointer moves. By size, 192 bytes still fit and 200
        // do not.
        return sizeof(T) <= kInlineSize && alignof(T) <= alignof(std::max_align_t) &&
               std::is_nothrow_move_constructible_v<T>;
    }

    template<class T>
    static constexpr Ops kInlineOps = {[](void* storage) { (*std::launder(static_cast<T*>(storage)))(); },
                                       [](void* from, void* to)
                                       {
                                           T* source = std::launder(static_cast<T*>(from));
                                           ::new (to) T(std::move(*source));
                                           // The source is destroyed here because Take then marks
                                           // the other command empty, so its destructor will not
                                           // do it.
                                           source->~T();
                                       },
                                       [](void* storage) { std::launder(static_cast<T*>(storage))->~T(); }};

    template<class T>
    static constexpr Ops kHeapOps = {[](void* storage) { (**static_cast<T**>(storage))(); },
                                     [](void* from, void* to)
                                     { *static_cast<T**>(to) = std::exchange(*static_cast<T**>(from), nullptr); },
                                     [](void* storage) { delete *static_cast<T**>(storage); }};

    void Take(KitCommand& other) noexcept
    {
        // Expects this command to be empty already, as anything held would be overwritten without
        // being destroyed; assignment therefore calls Reset first.
        if (other.m_Ops == nullptr)
            return;
        other.m_Ops->move(other.m_Storage, m_Storage);
        m_Ops = std::exchange(other.m_Ops, nullptr);
    }
    void Reset() noexcept
    {
        if (m_Ops != nullptr)
            std::exchange(m_Ops, nullptr)->destroy(m_Storage);
    }

    alignas(std::max_align_t) unsigned char m_Storage[kInlineSize];
    const Ops* m_Ops = nullptr;
};
} // namespace Enlighten
