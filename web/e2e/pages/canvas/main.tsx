// A page that mounts the real canvas view over a memory vault and a real
// session context, so browser tests drive its wheel, touch, pinch and menus
// through Chromium and change the file "on disk" underneath it.
import {
  createCommandRegistry,
  createSettingsStore,
  createWorkspaceStore,
  setPlatformAttributes,
  type AppEvents,
  type SessionContext,
} from "@corvane/core";
import { Emitter, MemoryVaultFs, detectPlatform } from "@corvane/shared-types";
import { ToastHost, notices as toastNotices } from "@corvane/ui";
import { createVaultEngine } from "@corvane/vault-engine";
import { useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import CanvasViewComponent from "../../../canvas/src/view/CanvasView";

declare global {
  interface Window {
    /** Opens a fresh vault of these files and mounts the canvas view on `file` with this tab state. */
    mountCanvas(files: Record<string, string>, file: string, state?: Record<string, unknown>): Promise<void>;
    /** Writes a file as another program would and lets the vault see it. */
    writeOutside(path: string, text: string): Promise<void>;
    readText(path: string): Promise<string>;
    canvasNotices: { message: string; kind?: string }[];
    tabState: Record<string, unknown>;
  }
}

setPlatformAttributes({ platform: detectPlatform().kind, mobile: false });
const host = document.getElementById("canvas")!;
let root: Root | null = null;
let fs: MemoryVaultFs | null = null;
window.canvasNotices = [];

function Harness({ session, file, initial }: { session: SessionContext; file: string; initial: Record<string, unknown> }) {
  const [state, setState] = useState(initial);
  const patch = (change: Record<string, unknown>) =>
    setState((current) => {
      const next = { ...current, ...change };
      window.tabState = next;
      return next;
    });
  return <CanvasViewComponent leafId="leaf" state={{ ...state, file }} setState={patch} app={session} active inSidebar={false} />;
}

window.mountCanvas = async (files, file, state = {}) => {
  root?.unmount();
  window.canvasNotices = [];
  fs = new MemoryVaultFs(Object.entries(files));
  const vault = createVaultEngine({ fs, name: "Canvas" });
  await vault.open();
  const settings = createSettingsStore({});
  const platform = detectPlatform();
  const session: SessionContext = {
    platform,
    vault,
    settings,
    commands: createCommandRegistry({ settings, platform }),
    workspace: createWorkspaceStore({}),
    notices: {
      show(message, options = {}) {
        window.canvasNotices.push({ message, kind: options.kind });
        return toastNotices.show(message, options);
      },
    },
    events: new Emitter<AppEvents>(),
  };
  window.tabState = state;
  root = createRoot(host);
  root.render(
    <>
      <Harness session={session} file={file} initial={state} />
      <ToastHost />
    </>,
  );
};

window.writeOutside = async (path, text) => {
  await fs!.writeText(path, text);
  fs!.flushWatchEvents();
};
window.readText = (path) => fs!.readText(path);
document.body.dataset.ready = "true";
