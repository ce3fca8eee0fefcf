#pragma once

#include "core/Result.h"
#include "ui/update/UpdateRelease.h"

#include <QByteArray>
#include <QString>

/// Reads the signed update feed: {"payload": base64 of the release JSON, "signature": base64 of the
/// Ed25519 signature of those payload bytes}. The release JSON is {"version": "2.1",
/// "release_page": "https://…"}. Nothing in the payload is believed before its signature checks out.
namespace quill::update_feed {

/// Size of an Ed25519 public key.
inline constexpr int kPublicKeyBytes = 32;

/// The release of a feed whose signature verifies against `publicKey`, or why it was refused.
[[nodiscard]] Result<UpdateRelease, QString> verify(const QByteArray& feed, const QByteArray& publicKey);
/// A feed document for `payload` signed with `secretKey` (64 bytes), as the release tooling writes it.
[[nodiscard]] QByteArray sign(const QByteArray& payload, const QByteArray& secretKey);
/// A public key from 64 hexadecimal characters; empty when the text is not one.
[[nodiscard]] QByteArray publicKeyFromHex(const QString& hex);

} // namespace quill::update_feed
