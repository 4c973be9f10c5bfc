// Per-user data folder, atomic writes and the protected store.
#include <sys/stat.h>

#include "src/lib/storage.h"
#include "src/platform/data_protection.h"
#include "tests/core/test_support.h"

namespace zarvo::test {
namespace {

class StorageTest : public CoreTest {};

std::string unprotect_error(const Bytes& blob) {
  try {
    unprotect_user_data(blob);
    return "";
  } catch (const StorageError& e) {
    return e.what();
  }
}

TEST_F(StorageTest, ProtectedRoundTripAndPrivateKeyFile) {
  const std::string secret = "smtp-password: hunter2";
  Bytes blob = protect_user_data(to_bytes(secret));
  EXPECT_EQ(unprotect_user_data(blob), to_bytes(secret));
  // Nothing of the plain text shows in the blob, and two blobs of one text differ (fresh nonce).
  EXPECT_EQ(std::string(blob.begin(), blob.end()).find("hunter2"), std::string::npos);
  EXPECT_NE(protect_user_data(to_bytes(secret)), blob);
  EXPECT_TRUE(unprotect_user_data(protect_user_data({})).empty());

  fs::path key = platform::protection_key_path();
  EXPECT_EQ(file_mode(key), 0600u);
  EXPECT_EQ(file_mode(key.parent_path()), 0700u);
  // The key lives outside the data files' folder.
  EXPECT_EQ(key.native().rfind(app_data_dir().native(), 0), std::string::npos);
}

TEST_F(StorageTest, DamagedOrForeignBlobsFailWithTheStorageCode) {
  const Bytes blob = protect_user_data(to_bytes("a settings record of some length"));
  struct Case {
    const char* what;
    Bytes blob;
  };
  std::vector<Case> cases;
  for (std::size_t at : {std::size_t{0}, std::size_t{5}, blob.size() / 2, blob.size() - 1}) {
    Bytes b = blob;
    b[at] ^= 0x01;
    cases.push_back({"one byte changed", b});
  }
  cases.push_back({"truncated by one byte", Bytes(blob.begin(), blob.end() - 1)});
  cases.push_back({"empty", {}});
  cases.push_back({"one byte longer", [&] { Bytes b = blob; b.push_back(0); return b; }()});
  for (const Case& c : cases) EXPECT_EQ(unprotect_error(c.blob), kStorageErrorCode) << c.what;

  // Another user's key: a blob made under a different key does not open.
  fs::path key = platform::protection_key_path();
  fs::remove(key);
  EXPECT_EQ(unprotect_error(blob), kStorageErrorCode) << "made with another key";
}

TEST_F(StorageTest, DataFolderIsPrivateAndMadeOnce) {
  fs::path a = app_data_file("output-folder.txt");
  fs::path b = app_data_file("email-config.dpapi");
  EXPECT_EQ(a.parent_path(), b.parent_path());
  EXPECT_EQ(a.parent_path(), test_root() / "data" / "com.mirelund.zarurozi.upgradepreview");
  EXPECT_EQ(file_mode(a.parent_path()), 0700u);
  EXPECT_FALSE(fs::exists(a));  // names a file, creates none
}

TEST_F(StorageTest, AtomicWriteCreatesReplacesAndKeepsModes) {
  fs::path target = dir / "record.json";
  write_file_atomic(target, std::string("first"));
  EXPECT_EQ(read_text(target), "first");
  EXPECT_EQ(file_mode(target), 0600u);  // a new data file is private

  ::chmod(target.c_str(), 0640);
  write_file_atomic(target, std::string());  // empty content replaces
  EXPECT_EQ(read_text(target), "");
  EXPECT_EQ(file_mode(target), 0640u);  // a replaced file keeps its bits

  fs::path doc = dir / "archive.zip";
  ::umask(022);
  write_file_atomic(doc, std::string("PK"), NewFileMode::Document);
  EXPECT_EQ(file_mode(doc), 0644u);
  EXPECT_EQ(list_names(dir), (std::vector<std::string>{"archive.zip", "record.json"}));
}

TEST_F(StorageTest, AtomicWriteFailuresLeaveNothingBehind) {
  // A folder that does not exist.
  try {
    write_file_atomic(dir / "missing" / "x.json", std::string("x"));
    ADD_FAILURE() << "no error";
  } catch (const StorageError& e) {
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
  EXPECT_EQ(list_names(dir), std::vector<std::string>{});

  // A path holding NUL is refused before touching the disk.
  try {
    write_file_atomic(dir / std::string("a\0b", 3), std::string("x"));
    ADD_FAILURE() << "no error";
  } catch (const StorageError& e) {
    EXPECT_STREQ(e.what(), "file name contained an unexpected NUL byte");
  }

  // The disk fills during the write: the old content stays and no temporary file remains.
  fs::path target = dir / "settings.json";
  write_bytes(target, std::string("old content"));
  std::string outcome = run_with_file_size_limit(1000, [&] {
    try {
      write_file_atomic(target, std::string(5000, 'n'));
      return std::string("written");
    } catch (const StorageError& e) {
      return std::string(e.what());
    }
  });
  EXPECT_EQ(outcome, "File too large");
  EXPECT_EQ(read_text(target), "old content");
  EXPECT_EQ(list_names(dir), std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace zarvo::test
