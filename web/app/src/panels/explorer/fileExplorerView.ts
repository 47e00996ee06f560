import type { ViewDefinition } from "@corvane/core";
import { FileExplorerView } from "./FileExplorerView";

/** The file explorer's view type: the first tab of the left sidebar. */
export const fileExplorerView: ViewDefinition = {
  type: "file-explorer",
  title: () => "Files",
  icon: "folder",
  component: FileExplorerView,
  placement: "sidebar",
};
