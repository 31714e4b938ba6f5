// CBaseOutputPin: allocator negotiation with the downstream IMemInputPin and
// delivery of samples.
#pragma once

#include "dshow/pin.h"

// Derived classes must supply DecideBufferSize, the only pure virtual declared here.
class CBaseOutputPin : public CBasePin
{
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    virtual ~CBaseOutputPin();

    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    // Commit and decommit the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // On success *pAlloc holds a counted reference that the pin keeps until BreakConnect; if both
    // attempts fail it is null.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
    // Called for each allocator tried, so up to twice per connection. ppropInputRequest arrives
    // holding the downstream pin's requirements, with cbAlign at least 1 unless that pin gave a
    // negative value.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                      DWORD dwFlags);
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // An output pin receives none of these from upstream.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

protected:
    // Set by CompleteConnect, so it is null while a connection is still being checked.
    IMemAllocator* m_pAllocator = nullptr; // counted
    // Set earlier than the allocator, by CheckConnect, because the negotiation runs through it.
    IMemInputPin* m_pInputPin = nullptr;   // counted
};
