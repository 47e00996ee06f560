/** What a hidden file input is asked for. */
export interface ChooseFilesOptions {
  accept?: string;
  /** Choose a whole folder (directory mode, every file in it). */
  folder?: boolean;
}

/**
 * Lets the user choose files through a hidden file input. Settles once: with
 * the chosen files, or null when none were chosen or the choice was cancelled.
 */
export function chooseFiles({ accept, folder = false }: ChooseFilesOptions = {}): Promise<File[] | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.hidden = true;
    if (accept) input.accept = accept;
    if (folder) {
      input.multiple = true;
      input.setAttribute("webkitdirectory", "");
      input.setAttribute("directory", "");
    }
    let settled = false;
    const settle = (files: File[] | null) => {
      if (settled) return;
      settled = true;
      input.remove();
      resolve(files);
    };
    input.addEventListener("change", () => {
      const files = input.files ? [...input.files] : [];
      settle(files.length > 0 ? files : null);
    });
    input.addEventListener("cancel", () => settle(null));
    document.body.append(input);
    input.click();
  });
}
