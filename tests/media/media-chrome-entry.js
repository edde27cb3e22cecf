// What a server's web interface built with media-chrome bundles: its controls,
// its menus, and the element that streams HLS with hls.js.
import 'media-chrome';
import 'media-chrome/menu';
import 'hls-video-element';
