import { canvasViewDefinition } from "@corvane/canvas";
import { viewRegistry, type ViewDefinition } from "@corvane/core";
import { graphViewDefinition } from "@corvane/graph";
import { baseName } from "@corvane/shared-types";
import { markdownViewDefinition } from "../markdownView";
import { MediaView } from "./MediaView";
import { NewTabView } from "./NewTabView";
import { fileExplorerView } from "../panels/explorer/fileExplorerView";
import { searchView } from "../panels/search/searchView";
import { tagsView } from "../panels/tags/tagsView";
import { outlineView } from "../panels/outline/outlineView";
import { backlinksView, outgoingLinksView } from "../panels/backlinks/backlinksView";
import { bookmarksView } from "../bookmarks/bookmarksView";
import { filePropertiesView } from "../panels/fileProperties/filePropertiesView";
import { trashView } from "../panels/trash/trashView";
import { fileRecoveryView } from "../panels/fileRecovery/fileRecoveryView";
import { databaseViewDefinition } from "../databases";
import { habitsView } from "../planner/habitsView";
import { tasksView } from "../planner/tasksView";
import { todayView } from "../planner/todayView";
import { calendarView } from "../planner/calendarView";

const emptyView: ViewDefinition = {
  type: "empty",
  title: () => "New tab",
  icon: "plus",
  component: NewTabView,
  placement: "main",
};

const mediaView: ViewDefinition = {
  type: "media",
  title: (state) => (typeof state.file === "string" && state.file !== "" ? baseName(state.file) : "File"),
  icon: "file",
  component: MediaView,
  placement: "main",
};

/** Registers the built-in views once, before the page's root is mounted; answers the function that removes them. */
export function registerAllViews(): () => void {
  return viewRegistry.registerAll([
    emptyView,
    mediaView,
    fileExplorerView,
    markdownViewDefinition,
    searchView,
    tagsView,
    outlineView,
    backlinksView,
    outgoingLinksView,
    bookmarksView,
    filePropertiesView,
    trashView,
    fileRecoveryView,
    graphViewDefinition,
    canvasViewDefinition,
    databaseViewDefinition,
    habitsView,
    tasksView,
    todayView,
    calendarView,
  ]);
}
