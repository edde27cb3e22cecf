// Shows a page's result; with ?post=1 also sends it to the server the page came
// from (POST /repro-result), for runs in a browser without a console at hand.
'use strict';
window.showResult = (result) => {
  document.getElementById('out').textContent = JSON.stringify(result, null, 2);
  if (new URLSearchParams(location.search).get('post') === '1') {
    fetch('/repro-result', { method: 'POST',
                             body: location.pathname + ' ' + JSON.stringify(result) });
  }
};
