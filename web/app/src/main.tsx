// The UI kit brings the stylesheet and the bundled fonts with it.
import "@corvane/ui";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { appStore } from "./boot/appStore";
import { installAutomationHooks } from "./automationHooks";
import { registerAllViews } from "./views/registerAllViews";
import { warmUpNoteEditorOnce } from "./workspace/noteEditorWarmUp";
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

// While the vault list shows, the page waits for the user: the note editor's
// code runs once then, rather than in the first frames of the opened vault. A
// page that reopens its last vault shows no list and leaves it be.
const stopWatching = appStore().subscribe((state) => {
  if (state.phase === "booting") return;
  stopWatching();
  if (state.phase === "welcome") warmUpNoteEditorOnce();
});
