/*
 * Holds one store product as six independent texts, without checks.
 * KovaSdkManager::GetProductDetails fills a list of these from the store's answer and turns
 * missing values into empty texts, so a reader tests for empty, not for absent.
 */
#pragma once
// A store product as the facade reports it; Price is the store's formatted price text, currency included.
#include <string>

class ProductDetail {
public:
    ProductDetail() = default;
    // All six parameters have one type, so a swapped pair still compiles; follow the order of the
    // fields below.
    ProductDetail(std::string productId, std::string type, std::string title, std::string name,
                  std::string description, std::string price)
        : m_ProductId(std::move(productId)),
          m_Type(std::move(type)),
          m_Title(std::move(title)),
          m_Name(std::move(name)),
          m_Description(std::move(description)),
          m_Price(std::move(price)) {}

    const std::string& ProductId() const { return m_ProductId; }
    void SetProductId(std::string value) { m_ProductId = std::move(value); }
    const std::string& Type() const { return m_Type; }
    void SetType(std::string value) { m_Type = std::move(value); }
    const std::string& Title() const { return m_Title; }
    void SetTitle(std::string value) { m_Title = std::move(value); }
    const std::string& Name() const { return m_Name; }
    void SetName(std::string value) { m_Name = std::move(value); }
    const std::string& Description() const { return m_Description; }
    void SetDescription(std::string value) { m_Description = std::move(value); }
    // Text for display, not a number to compute with. It is empty when the store's answer held no
    // one-time purchase offer for the product.
    const std::string& Price() const { return m_Price; }
    void SetPrice(std::string value) { m_Price = std::move(value); }

    bool operator==(const ProductDetail&) const = default;

private:
    std::string m_ProductId;
    std::string m_Type;
    std::string m_Title;
    std::string m_Name;
    std::string m_Description;
    std::string m_Price;
};
