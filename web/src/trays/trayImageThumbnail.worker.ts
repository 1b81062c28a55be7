// The thumbnail worker: makes tray thumbnails away from the page's thread so a drop of many photos
// leaves the window responsive. Started by trayImageThumbnailThread.ts.

import { loadWebpEncoder } from "./trayImageThumbnailRender";
import { serveThumbnails, type ThumbnailWorkerScope } from "./trayImageThumbnailService";

serveThumbnails(self as unknown as ThumbnailWorkerScope, loadWebpEncoder);
