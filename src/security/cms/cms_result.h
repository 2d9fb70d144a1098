#pragma once

#include <cstdint>
#include <functional>

namespace qx5 {

/// How a CMS operation ended. Logs show the numbers, and `SecurityErrorToText` words them.
enum class CmsResult {
    Ok = 0,

    InvalidAsnData = 7681,
    NoData = 7682,
    InvalidContentInfo = 7683,
    UnknownDataType = 7684,
    InvalidEnvelopedData = 7686,
    InvalidEnvelopedDataVersion = 7687,
    InvalidEnvelopedDataContent = 7688,
    InvalidRecipientInfos = 7689,
    InvalidSignedData = 7695,
    InvalidCompressedData = 7712,
    InvalidCompressedDataVersion = 7713,
    InvalidCompressedAlgorithm = 7714,

    NoCertificate = 8194,
    KeyDecryptionFailed = 8195,
    ContentDecryptionFailed = 8197,
    InvalidFormat = 8198,
    UnsupportedAlgorithm = 8200,
    EncryptionFailed = 8201,
    NoSignedData = 8203,
    InvalidSignature = 8204,
    InvalidDigest = 8205,
    SigningFailed = 8206,
    InvalidMac = 8208,
    VerificationFailed = 8214,
};

/// Told after each block how much of the input has been read. It cancels the operation by throwing.
using CmsProgress = std::function<void(std::int64_t current, std::int64_t total)>;

} // namespace qx5
