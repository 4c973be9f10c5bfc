self.postMessage('worker ok');
