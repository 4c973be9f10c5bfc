// The saved share settings ("zip-share.dpapi") and the key of the last written script that has
// not been verified yet ("zip-share-pending.dpapi"), both protected for the current user.
#pragma once

#include <optional>
#include <string>

namespace zarvo::share {

inline constexpr const char* kEndpointFile = "zip-share.dpapi";
inline constexpr const char* kPendingKeyFile = "zip-share-pending.dpapi";
inline constexpr const char* kSettingsUnreadable = "Unable to read Cloud Storage settings.";

struct Endpoint {
  std::string url;  // the script's normalised address
  std::string key;  // the upload key
  bool pdf = false; // the script declared that it accepts PDF uploads
  ~Endpoint();
};

// The saved settings, or none when the file does not exist. Throws ShareError with the data
// folder's text, kSettingsUnreadable, or the protected storage's code.
std::optional<Endpoint> load_share_endpoint();

// Writes the settings as compact JSON {"url","key","pdf"}, protected. Throws ShareError with the
// text of the failing step.
void save_share_endpoint(const Endpoint& endpoint);

// The endpoint when its url equals `url` byte for byte.
std::optional<Endpoint> stored_key_for_url(std::optional<Endpoint> endpoint, const std::string& url);

// The pending key: written protected; read as UTF-8 text, nullopt when it is missing or cannot be
// read, unprotected or decoded (only a failure to resolve the data folder throws); removed with
// every failure ignored (only a failure to resolve the data folder throws).
void save_pending_key(const std::string& key);
std::optional<std::string> load_pending_key();
void remove_pending_key();

}  // namespace zarvo::share
