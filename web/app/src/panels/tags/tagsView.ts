import type { ViewDefinition } from "@corvane/core";
import { TagsView } from "./TagsView";

/** The tags panel's view type: the third tab of the left sidebar. */
export const tagsView: ViewDefinition = {
  type: "tags",
  title: () => "Tags",
  icon: "tag",
  component: TagsView,
  placement: "sidebar",
};
