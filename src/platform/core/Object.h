#pragma once
// Identity and safe references. Every node and component owns a life token; a Ref holds the
// token, so once its target is destroyed the Ref reads as none instead of dangling.
#include <atomic>
#include <cstddef>
#include <memory>

namespace zv {

class Object;

struct LifeToken {
    Object* target = nullptr;
};

class Object {
  public:
    Object() : token_(std::make_shared<LifeToken>(LifeToken{this})) { ++instances_; }
    // A copy is a new object with its own identity.
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() {
        token_->target = nullptr;
        --instances_;
    }

    // Nodes and components in memory anywhere (templates and the destroyed awaiting their
    // free included): a leak shows here even when no scene holds the object any more.
    static std::size_t InstanceCount() { return instances_.load(std::memory_order_relaxed); }

    // False once destroyed (memory may still be around until the end of the frame).
    bool IsAlive() const { return token_->target != nullptr; }
    const std::shared_ptr<LifeToken>& Token() const { return token_; }

  protected:
    void MarkDead() { token_->target = nullptr; }

  private:
    std::shared_ptr<LifeToken> token_;
    inline static std::atomic<std::size_t> instances_{0};
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target) token_ = static_cast<const Object*>(target)->Token();
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return token_ && token_->target ? static_cast<T*>(token_->target) : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() { token_.reset(); }

  private:
    std::shared_ptr<LifeToken> token_;
};

}  // namespace zv
