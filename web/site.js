// Both pages: the service worker that keeps the site for use without the network
// (web/service_worker.js). A browser without service workers, or a page opened from a file,
// simply goes without.
'use strict';

if ('serviceWorker' in navigator && window.isSecureContext) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('service_worker.js').catch((error) => {
      console.warn('the site cannot be kept for use offline: ' + error.message);
    });
  });
}
