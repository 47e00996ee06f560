import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { ErrorBoundary } from "./ErrorBoundary";

const container = document.getElementById("root");
if (!container) throw new Error("Missing #root element");

createRoot(container).render(
  <ErrorBoundary>
    <AppRoot />
  </ErrorBoundary>,
);
