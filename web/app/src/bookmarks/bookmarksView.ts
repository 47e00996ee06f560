import type { ViewDefinition } from "@corvane/core";
import { BookmarksView } from "./BookmarksView";

/** The bookmarks panel's view type: a sidebar tab, hidden while the bookmarks module is off. */
export const bookmarksView: ViewDefinition = {
  type: "bookmarks",
  title: () => "Bookmarks",
  icon: "bookmark",
  component: BookmarksView,
  placement: "sidebar",
  module: "bookmarks",
};
