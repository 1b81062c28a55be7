// Files dropped from other programs: what a drop tells the page, and that a token reads the bytes
// of the file dropped, in pieces, and nothing else: never a token not issued, of another window,
// expired, pushed out by the cap on live tokens, of a folder, or of a file changed since the drop.
// A later drop leaves an earlier one readable. In the application,
// a drop reaches the page of its window and "plugin:drop|read" answers the bytes.
#include "shell/file_drops.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shell/headless/headless_app.h"
#include "shell/outside_drags.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

class FileDropsTest : public ::testing::Test {
 public:
  FileDropsTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "file-drops-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    write("notes.txt", "0123456789");
    std::filesystem::create_directory(folder / "photos");
    ::mkfifo((folder / "pipe").c_str(), 0600);
  }
  ~FileDropsTest() override { std::filesystem::remove_all(folder); }

  void write(const std::string& name, const std::string& bytes) { std::ofstream(folder / name, std::ios::binary) << bytes; }
  std::string path(const std::string& name) const { return (folder / name).string(); }
  static std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

  // Drops notes.txt and photos (and what is left out) onto `label`; answers their tokens.
  std::pair<std::string, std::string> drop(const std::string& label = "main") {
    Json report = drops.issue(label, {{path("notes.txt"), "text/plain"}, {path("missing"), ""}, {path("pipe"), ""},
                                      {path("photos"), "inode/directory"}});
    return {report["files"][0]["token"], report["files"][1]["token"]};
  }

  std::filesystem::path folder;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  FileDrops drops{[this] { return now; }};
};

TEST_F(FileDropsTest, ADropDescribesItsFilesAndFoldersWithoutPaths) {
  Json report = drops.issue("main", {{path("notes.txt"), "text/plain"}, {path("missing"), ""}, {path("pipe"), ""},
                                     {path("photos"), "inode/directory"}});
  ASSERT_EQ(report["files"].size(), 2u) << report.dump();
  const Json& notes = report["files"][0];
  EXPECT_EQ(notes["name"], "notes.txt");
  EXPECT_EQ(notes["size"], 10);
  EXPECT_EQ(notes["type"], "text/plain");
  EXPECT_EQ(notes["isDirectory"], false);
  struct stat info {};
  ::stat(path("notes.txt").c_str(), &info);
  EXPECT_EQ(notes["lastModified"], static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000);
  EXPECT_EQ(report["files"][1]["name"], "photos");
  EXPECT_EQ(report["files"][1]["isDirectory"], true);
  EXPECT_EQ(report["files"][1]["type"], "");
  EXPECT_EQ(notes["token"].get<std::string>().size(), 32u);
  EXPECT_NE(notes["token"], report["files"][1]["token"]);
  EXPECT_EQ(report.dump().find(folder.string()), std::string::npos);
  EXPECT_EQ(report["leftOut"], 0);
  EXPECT_GT(drops.issue("main", {})["dropId"], report["dropId"]);
}

// A folder may come named with its trailing slash, and the root has no last part: each still gets
// a name a person can read.
TEST_F(FileDropsTest, EveryDroppedPathGetsAName) {
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/"}, {"//", "/"}, {"/home/me/photos/", "photos"}, {"/home/me/a.txt", "a.txt"}, {"relative", "relative"},
  };
  for (const auto& [dropped, name] : cases) EXPECT_EQ(dropped_name(dropped), name) << dropped;
  Json report = drops.issue("main", {{"/", ""}, {folder.string() + "/photos/", ""}});
  ASSERT_EQ(report["files"].size(), 2u);
  EXPECT_EQ(report["files"][0]["name"], "/");
  EXPECT_EQ(report["files"][1]["name"], "photos");
}

TEST_F(FileDropsTest, ADropPastTheEntryCapCountsWhatItLeftOut) {
  std::vector<DroppedPath> paths(FileDrops::kMaxEntries + 9000, DroppedPath{path("notes.txt"), "text/plain"});
  paths.push_back({path("missing"), ""});
  Json report = drops.issue("main", paths);
  EXPECT_EQ(report["files"].size(), FileDrops::kMaxEntries);
  EXPECT_EQ(report["leftOut"], 9001);
  // Entries the back end counted without making paths of them are counted with those.
  EXPECT_EQ(drops.issue("main", paths, 500)["leftOut"], 9501);
}

// A page reads a drop's files one after another, for as long as that takes; a drop made meanwhile
// must not end the tokens it has not read yet.
TEST_F(FileDropsTest, EarlierDropsStayReadableUntilUnusedForTheirLifeOrPushedOutByTheCap) {
  auto first = drop().first;
  now += 5s;
  auto second = drop().first;
  auto board = drop("integrated-board").first;
  EXPECT_EQ(text(drops.read("main", first, 0, 100).value()), "0123456789");
  EXPECT_EQ(text(drops.read("main", second, 0, 100).value()), "0123456789");
  EXPECT_TRUE(drops.read("integrated-board", board, 0, 100).ok());

  // A read keeps its drop alive; an unused drop ends after its life.
  now += FileDrops::kTokenLifetime - 1s;
  EXPECT_TRUE(drops.read("main", first, 0, 1).ok());
  now += FileDrops::kTokenLifetime - 1s;
  EXPECT_TRUE(drops.read("main", first, 0, 1).ok());
  EXPECT_EQ(drops.read("main", second, 0, 1).error(), "unknown drop file");

  // Past the cap the oldest drops end first, whole; the newest drop is always readable.
  std::vector<DroppedPath> many(FileDrops::kMaxEntries, DroppedPath{path("notes.txt"), "text/plain"});
  std::vector<std::string> oldest_tokens;
  Json oldest = drops.issue("main", many);
  for (const Json& file : oldest["files"]) oldest_tokens.push_back(file["token"]);
  std::string newest;
  for (std::size_t n = 1; n < FileDrops::kMaxLiveTokens / FileDrops::kMaxEntries; ++n) newest = drops.issue("main", many)["files"][0]["token"];
  EXPECT_EQ(drops.read("main", first, 0, 1).error(), "unknown drop file");  // pushed out: older than the 1,000s
  EXPECT_TRUE(drops.read("main", oldest_tokens.back(), 0, 1).ok());
  drops.issue("main", {{path("notes.txt"), "text/plain"}});
  EXPECT_EQ(drops.read("main", oldest_tokens.front(), 0, 1).error(), "unknown drop file");
  EXPECT_EQ(drops.read("main", oldest_tokens.back(), 0, 1).error(), "unknown drop file");
  EXPECT_TRUE(drops.read("main", newest, 0, 1).ok());
}

TEST_F(FileDropsTest, ATokenReadsItsFileInPieces) {
  auto [notes, photos] = drop();
  EXPECT_EQ(text(drops.read("main", notes, 0, 100).value()), "0123456789");
  EXPECT_EQ(text(drops.read("main", notes, 3, 4).value()), "3456");
  EXPECT_EQ(text(drops.read("main", notes, 8, 4).value()), "89");
  EXPECT_TRUE(drops.read("main", notes, 10, 4).value().empty());
  EXPECT_TRUE(drops.read("main", notes, UINT64_MAX, UINT64_MAX).value().empty());
}

TEST_F(FileDropsTest, OneReadAnswersAtMostItsLimit) {
  write("big.bin", std::string(FileDrops::kMaxReadBytes + 5, 'x'));
  Json report = drops.issue("main", {{path("big.bin"), ""}});
  auto piece = drops.read("main", report["files"][0]["token"].get<std::string>(), 1, UINT64_MAX);
  ASSERT_TRUE(piece.ok()) << piece.error();
  EXPECT_EQ(piece.value().size(), FileDrops::kMaxReadBytes);
}

TEST_F(FileDropsTest, TokensReadNothingOutsideTheirDropWindowAndLife) {
  struct Case {
    const char* what;
    std::function<std::string(FileDropsTest&)> prepare;  // answers the token to read from "main"
    const char* error;
  };
  const Case cases[] = {
      {"never issued", [](FileDropsTest& t) { t.drop(); return std::string(32, '0'); }, "unknown drop file"},
      {"issued to another window", [](FileDropsTest& t) { t.drop(); return t.drop("integrated-board").first; },
       "unknown drop file"},
      {"expired", [](FileDropsTest& t) { auto token = t.drop().first; t.now += FileDrops::kTokenLifetime; return token; },
       "unknown drop file"},
      {"expired while later drops came",
       [](FileDropsTest& t) {
         auto token = t.drop().first;
         t.now += FileDrops::kTokenLifetime / 2;
         t.drop();
         t.now += FileDrops::kTokenLifetime / 2;
         return token;
       },
       "unknown drop file"},
      {"a folder", [](FileDropsTest& t) { return t.drop().second; }, "folder"},
      {"rewritten since the drop", [](FileDropsTest& t) { auto token = t.drop().first; t.write("notes.txt", "changed!"); return token; },
       "changed"},
      {"replaced since the drop",
       [](FileDropsTest& t) {
         auto token = t.drop().first;
         t.write("other", "0123456789");
         std::filesystem::rename(t.path("other"), t.path("notes.txt"));
         return token;
       },
       "changed"},
      {"removed since the drop",
       [](FileDropsTest& t) { auto token = t.drop().first; std::filesystem::remove(t.path("notes.txt")); return token; },
       "changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("notes.txt", "0123456789");
    std::string token = c.prepare(*this);
    auto read = drops.read("main", token, 0, 10);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.error);
  }
  // Just inside its life a token still reads.
  write("notes.txt", "0123456789");
  auto token = drop().first;
  now += FileDrops::kTokenLifetime - 1ms;
  EXPECT_TRUE(drops.read("main", token, 0, 10).ok());
}

Answer wait(std::future<Answer> future) {
  EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
  return future.get();
}

TEST_F(FileDropsTest, TheApplicationTellsThePageAndReadsByToken) {
  headless::HeadlessApp app(Builder(), headless::test_context());
  auto& backend = app.backend();
  auto main = backend.window("main");
  // The page is handed the drop at its point and answers whether a drop zone took it, which is
  // what the drag's source is told.
  auto dropping = [&](DropPoint at) {
    OutsideDrag drag;
    drag.offers_uri_list = true;
    drag.paths = {{path("notes.txt"), "text/plain"}};
    return backend.drop("main", std::move(drag), at);
  };
  main->answer_evals_with(true);
  auto taken = dropping(DropPoint{40, 60});
  backend.drain();
  EXPECT_TRUE(taken.get());
  ASSERT_EQ(main->scripts().size(), 1u);
  const std::string script = main->scripts()[0];
  const std::string prefix = "window.__OMBRELUTE_IPC__?window.__OMBRELUTE_IPC__.drop(";
  const std::string suffix = ",40,60):false;";
  ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
  ASSERT_EQ(script.substr(script.size() - suffix.size()), suffix) << script;
  Json described = Json::parse(script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
  std::string token = described["files"]["files"][0]["token"];
  main->answer_evals_with(false);
  auto untaken = dropping(DropPoint{});
  backend.drain();
  EXPECT_FALSE(untaken.get());

  Answer bytes = wait(backend.invoke("main", "plugin:drop|read", Json{{"token", token}, {"offset", 2}, {"length", 3}}));
  ASSERT_EQ(bytes.kind, Answer::Kind::bytes) << bytes.error;
  EXPECT_EQ(text(bytes.bytes), "234");
  // The answer holds its piece in the answer budget until the page has taken it; a read finding no
  // room waits for it without holding up other commands.
  ByteBudget& answers = app.handle().answer_budget();
  EXPECT_EQ(answers.held(), 3u);
  bytes = Answer();
  EXPECT_EQ(answers.held(), 0u);
  auto all = answers.take(answers.capacity());
  auto waiting = backend.invoke("main", "plugin:drop|read", Json{{"token", token}, {"offset", 0}, {"length", 4}});
  backend.wait_for_bodies(2);
  backend.drain();
  EXPECT_EQ(answers.waiting(), 1u);
  EXPECT_EQ(wait(backend.invoke("main", "plugin:drop|read", Json{{"token", token}})).kind, Answer::Kind::error);
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  all.reset();
  EXPECT_EQ(text(wait(std::move(waiting)).bytes), "0123");
  EXPECT_EQ(wait(backend.invoke("main", "plugin:drop|read", Json{{"token", token}})).error,
            "expected a token, an offset and a length");
  EXPECT_EQ(wait(backend.invoke("main", "plugin:drop|read", Json{{"token", token}, {"offset", -1}, {"length", 3}})).error,
            "expected a token, an offset and a length");
}

}  // namespace
}  // namespace shell
