// What an end-to-end check may reach of the trays in a page driven by WebDriver: the asset client,
// the thumbnail maker with where it made the last thumbnail (and its page-thread form, for the
// benchmark), and the tray store.

import { storeTrayImageAsset, uploadTrayAsset } from "@/trays/trayAssetClient";
import { createTrayImageThumbnail } from "@/trays/trayImageThumbnail";
import { makeThumbnailHere, wasmWebpEncoder } from "@/trays/trayImageThumbnailRender";
import { pageThumbnailThread, type ThumbnailPlace } from "@/trays/trayImageThumbnailThread";
import { loadTrays, saveTrays } from "@/trays/trayStore";

export type TrayAutomation = {
  createTrayImageThumbnail: typeof createTrayImageThumbnail;
  storeTrayImageAsset: typeof storeTrayImageAsset;
  uploadTrayAsset: typeof uploadTrayAsset;
  thumbnailPlace: () => ThumbnailPlace | null;
  /** The same thumbnail made wholly on the page's thread, for comparing in a benchmark. */
  makeThumbnailOnPage: (file: Blob) => Promise<Blob | null>;
  loadTrays: typeof loadTrays;
  saveTrays: typeof saveTrays;
};

export const trayAutomation: TrayAutomation = {
  createTrayImageThumbnail,
  storeTrayImageAsset,
  uploadTrayAsset,
  thumbnailPlace: () => pageThumbnailThread.place,
  makeThumbnailOnPage: (file) => createTrayImageThumbnail(file, (accepted) => makeThumbnailHere(accepted, wasmWebpEncoder)),
  loadTrays,
  saveTrays,
};
