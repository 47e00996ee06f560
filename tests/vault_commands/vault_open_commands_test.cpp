#include "vault_commands/command_fixture.hpp"

namespace corvane::testing {
namespace {

using VaultOpenCommands = CommandTest;

TEST_F(VaultOpenCommands, PickingAFolderApprovesListsAndOpensIt) {
  const auto folder = home.path() / "Notes";
  std::filesystem::create_directories(folder);
  picker->next = std::optional<std::filesystem::path>(folder);
  const auto reply = call("vault_pick_folder");
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The id is computed from the path string, so the test can work out the expected value without
  // taking it from the reply.
  const std::string id = vault_id_for_path(folder.string());
  EXPECT_EQ(reply.body, R"({"rootId":")" + id + R"(","name":"Notes","displayPath":")" + folder.string() + R"("})");
  EXPECT_EQ(picker->titles, std::vector<std::string>{"Open a folder as a vault"});

  const auto listed = call("recent_vaults_list").json();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["rootId"], id);
  EXPECT_EQ(listed[0]["exists"], true);
  // Settle the writer before looking on disk; the list command above already answers without that
  // wait.
  state->recent_writer.settle();
  EXPECT_TRUE(std::filesystem::exists(home.path() / "app.corvane.desktop/recent-vaults.json"));
  // The folder is open to media URLs, its reserved folder is not.
  home.write("Notes/img.png", "png");
  home.write("Notes/.corvane/x.png", "png");
  EXPECT_EQ(resolve_media_path((folder / "img.png").string()), folder / "img.png");
  EXPECT_EQ(resolve_media_path((folder / ".corvane/x.png").string()), std::nullopt);
}

TEST_F(VaultOpenCommands, ACancelledDialogAnswersNullAndChangesNothing) {
  // picker->next has three outcomes: a path, nullopt for a cancelled dialog, and an unexpected
  // value for a failed one. Cancelling is therefore a 200 with a null body, not an error.
  picker->next = std::nullopt;
  const auto reply = call("vault_pick_folder");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "null");
  EXPECT_EQ(call("recent_vaults_list").body, "[]");
  // Not even the application's data folder may appear when nothing was chosen.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "app.corvane.desktop"));
}

TEST_F(VaultOpenCommands, DialogFailuresAreIoErrors) {
  picker->next =
      std::unexpected(FolderPickError{FolderPickError::Kind::not_local, "sftp://host/notes is not a local folder"});
  auto reply = call("vault_pick_folder");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.json(), error("IO", "Unsupported folder location: sftp://host/notes is not a local folder"));
  // The failure kind selects the message prefix while the code stays IO. The name "New" has to be
  // valid here, since a bad name is refused before the picker is asked.
  picker->next = std::unexpected(FolderPickError{FolderPickError::Kind::dialog_failed, "no display"});
  EXPECT_EQ(call("vault_create_in_folder", {{"name", "New"}}).json(), error("IO", "Folder dialog failed: no display"));
  // Having no picker at all is reported in the same form as a dialog that failed.
  set_folder_picker(nullptr);
  EXPECT_EQ(call("vault_pick_folder").json()["message"], "Folder dialog failed: no folder dialog is available");
}

TEST_F(VaultOpenCommands, OpeningByIdOrPathNeedsApproval) {
  const std::string id = open_vault("Notes");
  const auto folder = home.path() / "Notes";
  // Closing first makes the next open rely on the approval that is left, not on a vault that is
  // still open.
  ASSERT_EQ(call("vault_close", {{"rootId", id}}).body, "null");

  auto reply = call("vault_open", {{"rootIdOrPath", id}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["rootId"], id);
  // This path ends in "Notes/./", so it must be normalised before the lookup to reach the same id.
  EXPECT_EQ(call("vault_open", {{"rootIdOrPath", (folder / "." / "").string()}}).json()["rootId"], id);
  // Opening an open vault answers it again.
  EXPECT_EQ(call("vault_open", {{"rootIdOrPath", id}}).json()["rootId"], id);

  // One identical refusal covers an existing folder, a missing one, an unknown id and a path
  // differing only in letter case, so the reply does not tell whether an unapproved folder exists.
  const auto refused =
      error("PERMISSION", "This folder has not been approved. Choose it with the folder picker first.");
  std::filesystem::create_directories(home.path() / "Elsewhere");
  EXPECT_EQ(call("vault_open", {{"rootIdOrPath", (home.path() / "Elsewhere").string()}}).json(), refused);
  EXPECT_EQ(call("vault_open", {{"rootIdOrPath", (home.path() / "missing").string()}}).json(), refused);
  EXPECT_EQ(call("vault_open", {{"rootIdOrPath", "vffffffffffffffff"}}).json(), refused);
  EXPECT_EQ(call("vault_open", {{"rootIdOrPath", (home.path() / "NOTES").string()}}).json(), refused);
}

TEST_F(VaultOpenCommands, AListedFolderThatIsGoneFailsToOpenAndStaysListed) {
  const std::string id = open_vault("Notes");
  call("vault_close", {{"rootId", id}});
  std::filesystem::remove_all(home.path() / "Notes");
  const auto reply = call("vault_open", {{"rootIdOrPath", id}});
  EXPECT_EQ(reply.status, 400);
  // NOT_FOUND instead of PERMISSION shows that the approval check passed and the open failed at
  // the folder itself.
  EXPECT_EQ(reply.json()["code"], "NOT_FOUND") << reply.body;
  const auto listed = call("recent_vaults_list").json();
  ASSERT_EQ(listed.size(), 1u);
  // The flag follows the disk: the entry remains, but exists turns false once the folder is
  // deleted.
  EXPECT_EQ(listed[0]["exists"], false);
}

TEST_F(VaultOpenCommands, ForgettingAVaultLeavesItOpenButUnopenableById) {
  const std::string id = open_vault("Notes");
  EXPECT_EQ(call("recent_vaults_remove", {{"rootId", id}}).body, "null");
  // Removing an id that is not listed also answers null, so the command can be repeated.
  EXPECT_EQ(call("recent_vaults_remove", {{"rootId", "vnotlisted"}}).body, "null");
  EXPECT_EQ(call("recent_vaults_list").body, "[]");
  EXPECT_EQ(call("vault_stat", {{"rootId", id}, {"path", ""}}).status, 200) << "still open";
  // Approval is checked even for a vault that is still open. Answering an open vault again, as in
  // the approval test, works only while it stays listed.
  EXPECT_EQ(call("vault_open", {{"rootIdOrPath", id}}).json()["code"], "PERMISSION");
}

TEST_F(VaultOpenCommands, ClosingEndsTheOpenStateOnly) {
  const std::string id = open_vault("Notes");
  EXPECT_EQ(call("vault_close", {{"rootId", id}}).body, "null");
  EXPECT_EQ(call("vault_close", {{"rootId", id}}).body, "null") << "closing a closed vault is no error";
  EXPECT_EQ(call("vault_stat", {{"rootId", id}, {"path", ""}}).json(), error("PERMISSION", "This vault is not open"));
  // The entry stays in the recent list, which is what allows the vault to be reopened by id later.
  EXPECT_EQ(call("recent_vaults_list").json().size(), 1u);
}

TEST_F(VaultOpenCommands, CreatingAVaultMakesTheFolderWithAnEmptyReservedFolder) {
  const auto parent = home.path() / "Vaults";
  std::filesystem::create_directories(parent);
  picker->next = std::optional<std::filesystem::path>(parent);
  const auto reply = call("vault_create_in_folder", {{"name", "Notes"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["name"], "Notes");
  EXPECT_EQ(reply.json()["displayPath"], (parent / "Notes").string());
  EXPECT_EQ(picker->titles, std::vector<std::string>{"Choose where to create the new vault"});
  // Paths are collected recursively and relative to the new vault, so any file inside the reserved
  // folder would show up as a second entry. With a single expected entry, the unspecified
  // iteration order does not matter.
  std::vector<std::string> inside;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(parent / "Notes")) {
    inside.push_back(entry.path().lexically_relative(parent / "Notes").string());
  }
  EXPECT_EQ(inside, std::vector<std::string>{".corvane"});

  // The same name again: the folder exists.
  const auto again = call("vault_create_in_folder", {{"name", "Notes"}});
  // The picker answer is not set again, so the second call uses the same parent. The error carries
  // the vault name, not the full path.
  EXPECT_EQ(again.json(), error("EXISTS", "Already exists", "Notes"));
}

TEST_F(VaultOpenCommands, BadVaultNamesAreRefusedBeforeAnyDialog) {
  const std::string message = "A vault name must be a single folder name that does not start with a dot";
  EXPECT_EQ(call("vault_create_in_folder", {{"name", ".notes"}}).json(), error("INVALID_PATH", message, ".notes"));
  EXPECT_EQ(call("vault_create_in_folder", {{"name", "a/b"}}).json(), error("INVALID_PATH", message, "a/b"));
  EXPECT_EQ(call("vault_create_in_folder", {{"name", ""}}).json(), error("INVALID_PATH", message, ""));
  // ".." also starts with a dot but gets its own code, so the escape check has to win over the
  // general name rule.
  EXPECT_EQ(call("vault_create_in_folder", {{"name", ".."}}).json(),
            error("OUTSIDE_VAULT", "Path escapes the vault", ".."));
  // Device names are matched in lower case too.
  EXPECT_EQ(call("vault_create_in_folder", {{"name", "con"}}).json(),
            error("INVALID_PATH", "Reserved device name", "con"));
  // No title was recorded, which proves that every refusal above came before a dialog.
  EXPECT_TRUE(picker->titles.empty());
  // A missing or mistyped argument is the bridge's own refusal, in plain text.
  const auto missing = call("vault_create_in_folder");
  EXPECT_EQ(missing.status, 400);
  // rfind with position 0 is a prefix test, so a charset suffix after the media type is accepted.
  EXPECT_EQ(missing.content_type.rfind("text/plain", 0), 0u);
  EXPECT_EQ(call("vault_open", {{"rootIdOrPath", 5}}).content_type.rfind("text/plain", 0), 0u);
}

TEST_F(VaultOpenCommands, CreatingInAFolderThatVanishedNamesTheVault) {
  // The folder is never created, so making the vault fails below a missing parent. The parent is
  // not created on the way, and the error names "Notes" instead of the picked folder.
  picker->next = std::optional<std::filesystem::path>(home.path() / "gone");
  EXPECT_EQ(call("vault_create_in_folder", {{"name", "Notes"}}).json(),
            error("NOT_FOUND", "No such file or directory", "Notes"));
}

}  // namespace
}  // namespace corvane::testing
