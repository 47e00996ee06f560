import type { ViewDefinition } from "@corvane/core";
import { FilePropertiesView } from "./FilePropertiesView";

/** The properties panel's view type; added to a sidebar through the view lists. */
export const filePropertiesView: ViewDefinition = {
  type: "file-properties",
  title: () => "File properties",
  icon: "properties",
  component: FilePropertiesView,
  placement: "sidebar",
  module: "properties",
};
