#pragma once
// A get/set property over a private member: KOVA_PROPERTY(std::optional<std::string>, Token) gives
// Token(), SetToken(v) and the member Token_.
#include <utility>

#define KOVA_PROPERTY(Type, Name)                            \
public:                                                      \
    const Type& Name() const { return Name##_; }             \
    void Set##Name(Type value) { Name##_ = std::move(value); } \
                                                             \
private:                                                     \
    Type Name##_
