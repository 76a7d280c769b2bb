#pragma once
// Base of every engine object, and Ref<T>: a weak handle that tests false once the object is destroyed.
#include <memory>
#include <string>

namespace engine {

class Object {
public:
    explicit Object(std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    virtual std::string ToString() const { return name_; }

    // True once destruction has run (OnDestroy called); the memory may still be alive until frame end.
    bool IsDestroyed() const { return !*alive_; }

    // Shared flag that Ref<T> watches.
    const std::shared_ptr<bool>& AliveFlag() const { return alive_; }

protected:
    void MarkDestroyed() { *alive_ = false; }

private:
    std::string name_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : object_(object) {
        if (object_) alive_ = static_cast<const Object*>(object_)->AliveFlag();
    }
    Ref(T& object) : Ref(&object) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}  // never touches a freed object

    // Null once the object has been destroyed.
    T* Get() const {
        auto flag = alive_.lock();
        return (flag && *flag) ? object_ : nullptr;
    }
    T* GetUnchecked() const { return object_; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    T* object_ = nullptr;
    std::weak_ptr<bool> alive_;
};

}  // namespace engine
