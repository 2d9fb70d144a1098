#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// The subject or issuer of a certificate: its attributes, in the certificate's order.
class DistinguishedName {
public:
    struct Attribute {
        std::string type; ///< upper case: "CN", "O", "OU", "C", "L", "ST", "E", "SERIALNUMBER" ... or a dotted OID
        std::string value;

        bool operator==(const Attribute&) const = default;
    };

    /// Reads what `ToString` writes, and the usual other spellings of the types. A text that does not begin with
    /// a type is a common name.
    static DistinguishedName Parse(std::string_view text);

    void Add(std::string_view type, std::string value);

    const std::vector<Attribute>& Attributes() const { return attributes_; }
    /// The first value of that type; empty when there is none.
    std::string Get(std::string_view type) const;
    std::string CommonName() const { return Get("CN"); }
    std::string Organization() const { return Get("O"); }
    /// The common name, or the organisation when there is none.
    std::string DisplayName() const;

    /// Whether every attribute of `other` that has a value is among these.
    bool Contains(const DistinguishedName& other) const;
    /// "CN=a,O=b", without attributes that have no value.
    std::string ToString() const;

    bool operator==(const DistinguishedName&) const = default;

private:
    std::vector<Attribute> attributes_;
};

} // namespace qx5
