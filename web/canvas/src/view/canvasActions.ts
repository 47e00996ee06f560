import type { CanvasController } from "../canvasController";
import type { CanvasNode } from "../canvasData";
import type { Point } from "../rectangles";

/** The actions the toolbars, menus and keys share. */
export interface CanvasActions {
  controller: CanvasController;
  notify: (message: string, kind: "info" | "success" | "warning" | "error") => void;
  activate: (node: CanvasNode, modifiers?: { ctrl?: boolean; meta?: boolean }) => void;
  openFilePicker: (point?: Point) => void;
  openLinkDialog: (point?: Point) => void;
  chooseUploads: () => void;
  addTextAtCentre: () => void;
  copy: () => void;
  cut: () => void;
  pasteFromMenu: (point: Point) => void;
  openPath: (path: string, options?: { newTab?: boolean; split?: "right" }) => void;
  revealInExplorer: (path: string) => void;
  openLink: (url: string) => void;
  copyText: (text: string) => Promise<boolean>;
}
