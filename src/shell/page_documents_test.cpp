// A command keeps the page of the document that sent it, also once the window shows the next one.

#include "shell/page_documents.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

TEST(PageDocuments, ARequestOfAGoneDocumentBelongsToItsEndedPage) {
  PageDocuments documents;
  auto first = std::make_shared<PageLife>();
  EXPECT_EQ(documents.page_of("doc-a", first), first);

  // The view commits the next document; the first one's requests still come.
  first->end();
  auto second = std::make_shared<PageLife>();
  EXPECT_EQ(documents.page_of("doc-b", second), second);
  auto late = documents.page_of("doc-a", second);
  EXPECT_EQ(late, first);
  EXPECT_TRUE(late->ended());
  EXPECT_EQ(documents.page_of("doc-b", second), second);
}

TEST(PageDocuments, NoUsableIdIsTheCurrentPage) {
  PageDocuments documents;
  auto first = std::make_shared<PageLife>();
  auto second = std::make_shared<PageLife>();
  const std::string too_long(PageDocuments::kMaxIdBytes + 1, 'x');
  for (std::string_view id : {std::string_view(), std::string_view(too_long)}) {
    EXPECT_EQ(documents.page_of(id, first), first);
    EXPECT_EQ(documents.page_of(id, second), second) << "an unusable id is never remembered";
  }
}

TEST(PageDocuments, RemembersALastSpanOfDocuments) {
  PageDocuments documents;
  auto first = std::make_shared<PageLife>();
  documents.page_of("doc-0", first);
  auto later = std::make_shared<PageLife>();
  for (std::size_t n = 1; n < PageDocuments::kRemembered; ++n) documents.page_of("doc-" + std::to_string(n), later);
  EXPECT_EQ(documents.page_of("doc-0", later), first);
  // One more document, and the oldest is forgotten: it would come as a new one.
  documents.page_of("doc-new", later);
  EXPECT_EQ(documents.page_of("doc-0", later), later);
}

}  // namespace
}  // namespace shell
