// The UI kit brings the stylesheet and the bundled fonts with it.
import "@corvane/ui";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { installAutomationHooks } from "./automationHooks";
import { registerAllViews } from "./views/registerAllViews";
import { ViewErrorBoundary } from "./workspace/ViewErrorBoundary";

installAutomationHooks();
registerAllViews();

const container = document.getElementById("root");
if (!container) throw new Error("Missing #root element");

createRoot(container).render(
  <ViewErrorBoundary>
    <AppRoot />
  </ViewErrorBoundary>,
);
